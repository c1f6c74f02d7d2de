#!/bin/bash
# tools/install-deps.sh against a fake package database: dpkg-query, id,
# apt-get and sudo are small scripts on a PATH that holds nothing else, so
# nothing is installed and the cases do not depend on the machine.
#   install_deps.sh CASE INSTALL_DEPS_SCRIPT WORKDIR
set -u
case_name=$1 script=$2 work=$3
source "$(dirname "$0")/cases.sh"
rm -rf "$work" && mkdir -p "$work/bin" && cd "$work" || exit 1

build_packages="cmake make g++ pkg-config binutils libffi-dev zlib1g-dev rapidjson-dev libsndfile1-dev
                libcairo2-dev libpango1.0-dev fonts-dejavu-core"

# The fake tools. dpkg-query answers from status.txt ("PACKAGE STATE"
# lines); apt-get and sudo note their calls in calls.txt; apt-get fails when
# apt_fails exists.
cat > bin/dpkg-query <<'TOOL'
#!/bin/bash
pkg=${!#}
while read -r name state; do
    if [ "$name" = "$pkg" ]; then printf '%s ' "$state"; exit 0; fi
done < status.txt
echo "dpkg-query: no packages found matching $pkg" >&2
exit 1
TOOL
cat > bin/id <<'TOOL'
#!/bin/bash
echo "$FAKE_UID"
TOOL
cat > bin/apt-get <<'TOOL'
#!/bin/bash
echo "apt-get $* (frontend ${DEBIAN_FRONTEND:-unset})" >> calls.txt
if [ -e apt_fails ]; then echo "E: Unable to locate package $*"; exit 100; fi
TOOL
cat > bin/sudo <<'TOOL'
#!/bin/bash
echo "sudo" >> calls.txt
"$@"
TOOL
ln -s "$(command -v env)" bin/env
chmod +x bin/*
: > calls.txt

# installed PACKAGE...: those are installed, nothing else is.
installed() { : > status.txt; for p in "$@"; do echo "$p ii" >> status.txt; done; }

# deps [UID] GROUP...: runs the script as that user with the fake tools.
deps() {
    local uid=$1
    shift
    : > calls.txt
    command_line="install-deps.sh $* (uid $uid)"
    DEBIAN_FRONTEND= FAKE_UID=$uid PATH="$work/bin" /bin/bash "$script" "$@" > out.txt 2> err.txt
    status=$?
    out=$(< out.txt) err=$(< err.txt) calls=$(< calls.txt)
}

fail() {
    echo "FAIL ($command_line): $1"
    echo "--- stdout:"; cat out.txt
    echo "--- stderr:"; cat err.txt
    echo "--- calls:"; cat calls.txt
    failures=$((failures + 1))
}
want() { [ "$2" = "$3" ] || fail "$1 differs from: $3"; }

case_nothing_missing() {
    # shellcheck disable=SC2086
    installed $build_packages
    deps 0 build
    want "exit status" "$status" 0
    want "output" "$out$err$calls" ""
}

case_root_installs_only_what_is_missing() {
    # libffi-dev was removed with its configuration files kept: missing.
    # shellcheck disable=SC2086
    installed ${build_packages/cmake /}
    sed -i 's/^libffi-dev ii$/libffi-dev rc/' status.txt
    deps 0 build
    want "exit status" "$status" 0
    want "stdout" "$out" "installing: cmake libffi-dev"
    want "calls" "$calls" $'apt-get update -qq (frontend unset)\napt-get install -y -qq cmake libffi-dev (frontend noninteractive)'
}

case_groups() {
    # make demo needs the build group alone; make test adds GoogleTest.
    # shellcheck disable=SC2086
    installed $build_packages
    deps 0 build
    want "calls of build" "$calls" ""
    deps 0 build test
    want "stdout of build test" "$out" "installing: libgtest-dev libgmock-dev"
    deps 0 build bench
    want "stdout of build bench" "$out" "installing: libbenchmark-dev libfftw3-dev libkissfft-dev"
    deps 0 fuzz
    want "stdout of fuzz" "$out" "installing: clang libclang-rt-14-dev"
    deps 0 build tests
    want "exit status of an unknown group" "$status" 64
    want "stderr of an unknown group" "$err" "install-deps.sh: unknown group tests (groups: build test bench fuzz)"
    want "calls of an unknown group" "$calls" ""
}

case_sudo_when_not_root() {
    installed
    deps 1000 test
    want "exit status" "$status" 0
    want "calls" "$calls" $'sudo\napt-get update -qq (frontend unset)\nsudo\napt-get install -y -qq libgtest-dev libgmock-dev (frontend noninteractive)'
}

case_no_root_no_sudo() {
    rm bin/sudo
    installed
    deps 1000 test
    want "exit status" "$status" 1
    want "calls" "$calls" ""
    want "stdout" "$out" ""
    want "stderr" "$err" "install-deps.sh: missing packages: libgtest-dev libgmock-dev
install-deps.sh: installing them needs root, and sudo is not available; as root, run
    apt-get update && apt-get install -y libgtest-dev libgmock-dev
install-deps.sh: then run the make command again."
}

case_apt_failure_is_shown() {
    installed
    touch apt_fails
    deps 0 test
    want "exit status" "$status" 1
    want "stderr" "$err" $'E: Unable to locate package update -qq\ninstall-deps.sh: apt-get update failed'
}

run_case
