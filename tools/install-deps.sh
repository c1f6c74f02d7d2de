#!/bin/bash
# Installs the Debian packages that a make command needs, only those missing.
#   install-deps.sh GROUP...
# Groups:
#   build  building and running the plug-ins and quarn (make demo)
#   test   GoogleTest and GoogleMock (make test, make test-asan)
#   bench  Google Benchmark, FFTW and KissFFT, which the benchmarks compare
#          with (make bench)
#   clang  clang with its sanitizer and libFuzzer runtimes, of the version
#          Debian's clang is (make test-asan, make fuzz)
# As root it runs apt-get itself, else through sudo. With neither, it prints
# the apt-get line to run as root and stops (exit status 1).
set -euo pipefail

declare -A group_packages=(
    [build]="cmake make g++ pkg-config binutils libffi-dev zlib1g-dev rapidjson-dev libsndfile1-dev
             libcairo2-dev libpango1.0-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core"
    [test]="libgtest-dev libgmock-dev"
    [bench]="libbenchmark-dev libfftw3-dev libkissfft-dev"
    [clang]="clang libclang-rt-dev"
)
me=install-deps.sh

if [ $# -eq 0 ]; then
    echo "usage: $me GROUP... (groups: build test bench clang)" >&2
    exit 64
fi
packages=()
for group in "$@"; do
    if [ -z "${group_packages[$group]+set}" ]; then
        echo "$me: unknown group $group (groups: build test bench clang)" >&2
        exit 64
    fi
    # -d '': the whole list, whatever lines it is spread over (read stops
    # at its end with status 1, which is not a failure here).
    read -r -d '' -a listed <<< "${group_packages[$group]}" || true
    packages+=("${listed[@]}")
done

# Installed means dpkg's status "install ok installed": a package removed
# with its configuration files kept is missing.
missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [ "${status:0:2}" = "ii" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "$me: missing packages: ${missing[*]}" >&2
        echo "$me: installing them needs root, and sudo is not available; as root, run" >&2
        echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
        echo "$me: then run the make command again." >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "installing: ${missing[*]}"
# apt-get's own output is shown only when it fails.
if ! out=$("${as_root[@]}" apt-get update -qq 2>&1); then
    echo "$out" >&2
    echo "$me: apt-get update failed" >&2
    exit 1
fi
if ! out=$("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" 2>&1); then
    echo "$out" >&2
    echo "$me: apt-get install failed" >&2
    exit 1
fi
