#!/usr/bin/env bash
# Instructions per equation of one warm equation pass, counted by callgrind
# and split by where they are spent: the library (libqxtypes), the stand-in
# host (libzidaza) and the C and C++ runtimes they call (other).  A count
# does not depend on the machine's load, so it shows the library's own cost
# apart from the host's where a timing cannot.
#
#   bench/pass_instructions.sh [BUILD]      (BUILD defaults to build)
#
# Shapes as in qxbench: 3D at 16 intervals per direction ("idxdydz") and 1D
# at 20,000 intervals ("idx"), CFD4 with second derivatives; both passes.
# Needs valgrind and BUILD/qxpasscost (built with the benchmarks).
set -euo pipefail
build=${1:-build}
[ -x "$build/qxpasscost" ] || { echo "no $build/qxpasscost: build it first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Self instructions per object in a callgrind profile: a cost line adds to
# the object of the function it stands in, except the line after calls=,
# which is a call's inclusive cost.  An object's name is given once, where
# it first appears (as ob= or as a call's cob=), and by its number after.
by_object() {
  awk '
    /^c?ob=/ { id = $1; sub(/^c?ob=/, "", id); if (NF > 1) name[id] = $2 }
    /^ob=/ { ob = id; next }
    /^calls=/ { skip = 1; next }
    /^[0-9+*-]/ { if (skip) { skip = 0; next } cost[ob] += $2; next }
    END {
      for (id in cost) {
        n = name[id]
        if (n ~ /libqxtypes/) lib += cost[id]
        else if (n ~ /libzidaza/) host += cost[id]
        else other += cost[id]
      }
      printf "%d %d %d\n", lib, host, other
    }' "$1"
}

printf '%-8s %-10s %10s %12s %12s %12s %12s\n' shape pass equations library/eq host/eq other/eq total/eq
for shape in "3 16 3D-16^3" "1 20000 1D-20000"; do
  set -- $shape
  for pass in structure expression; do
    out="$work/$1-$2-$pass"
    equations=$(valgrind --tool=callgrind --toggle-collect=qxpasscost_measured_pass \
      --callgrind-out-file="$out" "$build/qxpasscost" "$1" "$2" "$pass" 2>/dev/null)
    read -r lib host other < <(by_object "$out")
    awk -v s="$3" -v p="$pass" -v e="$equations" -v l="$lib" -v h="$host" -v o="$other" 'BEGIN {
      printf "%-8s %-10s %10d %12.1f %12.1f %12.1f %12.1f\n", s, p, e, l / e, h / e, o / e, (l + h + o) / e }'
  done
done
