#!/bin/sh
# Installs the Debian packages that building qxtypes needs: the compiler and
# CMake, CLI11, RapidJSON and {fmt} for qxhost, GoogleTest for the tests and
# Google Benchmark for the benchmarks.  With --fuzz also clang and its
# libFuzzer runtime, for the fuzz targets (fuzz/README.md).  Packages already
# installed are left alone; the others are installed as root, through sudo
# when run by another user.
set -eu

packages="cmake make g++ libgtest-dev libbenchmark-dev libcli11-dev rapidjson-dev libfmt-dev"
case "${1-}" in
  "") ;;
  --fuzz) packages="$packages clang libclang-rt-14-dev" ;;
  *) echo "usage: $0 [--fuzz]" >&2; exit 2 ;;
esac

missing=
for p in $packages; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=
elif command -v sudo >/dev/null; then
  as_root=sudo
else
  echo "$0: installing$missing needs root: run it as root or through sudo" >&2
  exit 1
fi
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
