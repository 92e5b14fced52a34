#!/usr/bin/env bash
# Checks that the library makes the host calls recorded in digest.txt: runs a
# build's qxcalllog and compares its output with the committed digest.
#
#   tools/calllog/check.sh [BUILD]        (BUILD defaults to build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
[ -x "$build/qxcalllog" ] || { echo "no $build/qxcalllog: build it first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/qxcalllog" >"$out"
if ! diff -u "$here/digest.txt" "$out"; then
  cat >&2 <<TEXT
The library's host calls differ from tools/calllog/digest.txt in the lines
above (configuration number, name, number of calls, hash; qxcalllog --dump N
prints one configuration's calls in full, to compare with another build's).
A change meant to alter the host calls updates the digest in the same commit
($build/qxcalllog > tools/calllog/digest.txt) and says in its message why the
calls change; any other change leaves them as they are.
TEXT
  exit 1
fi
echo "host calls as in tools/calllog/digest.txt ($(wc -l <"$out") configurations)"
