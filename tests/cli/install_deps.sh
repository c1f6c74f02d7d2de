#!/bin/bash
# tools/install-deps.sh against a fake package database: dpkg-query, id,
# apt-get and sudo are small scripts on a PATH that holds nothing else, so
# nothing is installed and the cases do not depend on the machine.
#   install_deps.sh CASE INSTALL_DEPS_SCRIPT SOURCE_DIR WORKDIR
# SOURCE_DIR is the project whose build the script must serve: what each
# make command needs is read from its Makefile and CMake files, never from a
# copy of the script's lists.
set -u
case_name=$1 script=$2 source_dir=$3 work=$4
command_line=
source "$(dirname "$0")/cases.sh"
rm -rf "$work" && mkdir -p "$work/bin" && cd "$work" || exit 1

# The fake tools. dpkg-query answers from status.txt ("PACKAGE STATE"
# lines, a line for * answering for every package not listed; the state
# "none" is a package dpkg never heard of); apt-get and sudo note their calls
# in calls.txt; apt-get fails when apt_fails exists.
cat > bin/dpkg-query <<'TOOL'
#!/bin/bash
pkg=${!#}
state=
while read -r name s; do
    if [ "$name" = "$pkg" ]; then state=$s; break; fi
    [ "$name" = "*" ] && state=$s
done < status.txt
if [ -z "$state" ] || [ "$state" = none ]; then
    echo "dpkg-query: no packages found matching $pkg" >&2
    exit 1
fi
printf '%s ' "$state"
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
# installed_but PACKAGE...: everything is installed except those.
installed_but() { echo "* ii" > status.txt; for p in "$@"; do echo "$p none" >> status.txt; done; }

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

# asked_for GROUP...: the packages the script asks apt-get to install for
# those groups when nothing is installed, as one line in its order.
asked_for() {
    installed
    deps 0 "$@"
    sed -n 's/^apt-get install -y -qq \(.*\) (frontend .*)$/\1/p' calls.txt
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
    installed_but
    deps 0 build test bench clang
    want "exit status" "$status" 0
    want "output" "$out$err$calls" ""
}

case_root_installs_only_what_is_missing() {
    # cmake was never installed; libffi-dev was removed with its
    # configuration files kept: both are missing.
    installed_but cmake
    echo "libffi-dev rc" >> status.txt
    deps 0 build
    want "exit status" "$status" 0
    want "stdout" "$out" "installing: cmake libffi-dev"
    want "calls" "$calls" $'apt-get update -qq (frontend unset)\napt-get install -y -qq cmake libffi-dev (frontend noninteractive)'
}

case_groups() {
    # Groups add up in the order given; each asks for something.
    local group
    for group in build test bench clang; do
        [ -n "$(asked_for $group)" ] || fail "group $group asks for nothing"
    done
    want "build test" "$(asked_for build test)" "$(asked_for build) $(asked_for test)"
    want "build test clang" "$(asked_for build test clang)" \
        "$(asked_for build) $(asked_for test) $(asked_for clang)"
    deps 0 build tests
    want "exit status of an unknown group" "$status" 64
    want "stderr of an unknown group" "$err" "install-deps.sh: unknown group tests (groups: build test bench clang)"
    want "calls of an unknown group" "$calls" ""
}

case_sudo_when_not_root() {
    local test_packages
    test_packages=$(asked_for test)
    installed
    deps 1000 test
    want "exit status" "$status" 0
    want "calls" "$calls" "sudo
apt-get update -qq (frontend unset)
sudo
apt-get install -y -qq $test_packages (frontend noninteractive)"
}

case_no_root_no_sudo() {
    # The line printed for root names every package, as the install would.
    local packages
    packages=$(asked_for build test)
    rm bin/sudo
    installed
    deps 1000 build test
    want "exit status" "$status" 1
    want "calls" "$calls" ""
    want "stdout" "$out" ""
    want "stderr" "$err" "install-deps.sh: missing packages: $packages
install-deps.sh: installing them needs root, and sudo is not available; as root, run
    apt-get update && apt-get install -y $packages
install-deps.sh: then run the make command again."
}

case_apt_failure_is_shown() {
    installed
    touch apt_fails
    deps 0 test
    want "exit status" "$status" 1
    want "stderr" "$err" $'E: Unable to locate package update -qq\ninstall-deps.sh: apt-get update failed'
}

# What each make command needs, read from the build itself: the Makefile
# says which groups a command installs, which CMake project it configures
# (with tests or benchmarks or neither) and with which compiler; the CMake
# files say what they require. The table maps each such name to the Debian
# package that provides it; it is knowledge of Debian, not a copy of the
# script's lists, and a name missing from it fails the case, so that a new
# requirement cannot slip past.
declare -A debian_package=(
    [module:libffi]=libffi-dev
    [module:sndfile]=libsndfile1-dev
    [module:cairo]=libcairo2-dev
    [module:pango]=libpango1.0-dev
    [module:pangocairo]=libpango1.0-dev
    [module:harfbuzz]=libharfbuzz-dev
    [module:fribidi]=libfribidi-dev
    [module:fftw3]=libfftw3-dev
    [package:PkgConfig]=pkg-config
    [package:ZLIB]=zlib1g-dev
    [package:RapidJSON]=rapidjson-dev
    [package:GTest]=libgtest-dev
    [package:benchmark]=libbenchmark-dev
    [package:kissfft]=libkissfft-dev
    [header:rapidjson/document.h]=rapidjson-dev
    [header:fftw3.h]=libfftw3-dev
    [library:fftw3]=libfftw3-dev
    [font:DejaVu Sans]=fonts-dejavu-core
    [compiler:g++]=g++
    [compiler:clang]="clang libclang-rt-dev"
    [tool:cmake]=cmake
    [tool:nm]=binutils
)

# recipe TARGET: the Makefile's recipe of TARGET.
recipe() {
    awk -v t="$1" '$0 ~ "^" t ":" { on = 1; next } on && /^\t/ { print; next } on { exit }' \
        "$source_dir/Makefile"
}

# cmake_requirements FILE...: what those CMake files REQUIRE, one "kind:name"
# a line (an optional probe, QUIET without REQUIRED, only decides what to
# build).
cmake_requirements() {
    grep -hE '^[[:space:]]*(pkg_check_modules|find_package|find_path|find_library)\(.*REQUIRED' "$@" |
        sed -E 's/^[[:space:]]*([a-z_]+)\(([^)]*)\).*/\1 \2/' |
        while read -r call first second rest; do
            case $call in
            pkg_check_modules)
                for word in $second $rest; do
                    [[ $word =~ ^[A-Z_]+$ ]] || echo "module:$word"
                done ;;
            find_package) echo "package:$first" ;;
            find_path) echo "header:$second" ;;
            find_library) echo "library:$second" ;;
            esac
        done
}

# needs_of TARGET: what `make TARGET` needs, one "kind:name" a line.
needs_of() {
    local target=$1 text project=() folder
    text=$(recipe "$target")
    if grep -q 'fuzz/run.sh' <<< "$text"; then
        # A CMake project of its own, always built with clang.
        project=($(find "$source_dir/fuzz" -maxdepth 1 -name CMakeLists.txt -o -name '*.cmake'))
        text+=$'\n'$(< "$source_dir/fuzz/run.sh")
    else
        project=("$source_dir/CMakeLists.txt")
        for folder in $(sed -nE 's/^[[:space:]]*add_subdirectory\(([a-z]+)\).*/\1/p' "$source_dir/CMakeLists.txt"); do
            case $folder in
            tests) grep -q 'QUARN_TESTS=ON' <<< "$text" || continue ;;
            bench) grep -q 'QUARN_BENCH=ON' <<< "$text" || continue ;;
            esac
            project+=($(find "$source_dir/$folder" -name CMakeLists.txt -o -name '*.cmake'))
            [ "$folder" = tests ] && grep -q '\bnm\b' "$source_dir/tests/check_exports.sh" && echo "tool:nm"
        done
        # The host draws text in its default font.
        sed -nE 's/.*default_font_family = "([^"]*)".*/font:\1/p' "$source_dir"/runtime/ui/*.h
    fi
    echo "tool:cmake"
    if grep -qE '(CXX|CMAKE_CXX_COMPILER)=clang\+\+' <<< "$text"; then echo "compiler:clang"; else echo "compiler:g++"; fi
    cmake_requirements "${project[@]}"
}

case_every_package_the_build_needs() {
    local target groups needs need packages asked
    for target in demo test test-asan bench fuzz; do
        command_line="make $target"
        groups=$(recipe "$target" | sed -nE 's/.*install-deps\.sh ([a-z ]+).*/\1/p')
        [ -n "$groups" ] || { fail "make $target installs nothing through install-deps.sh"; continue; }
        # shellcheck disable=SC2086
        asked=" $(asked_for $groups) "
        needs=$(needs_of "$target" | sort -u)
        grep -q '^module:\|^package:' <<< "$needs" ||
            fail "make $target: no requirement read from its CMake files"
        while read -r need; do
            packages=${debian_package[$need]:-}
            if [ -z "$packages" ]; then
                fail "make $target needs $need: no Debian package known for it (add it to the table)"
                continue
            fi
            for p in $packages; do
                [[ $asked == *" $p "* ]] ||
                    fail "make $target needs $p (for $need), which install-deps.sh $groups does not install"
            done
        done <<< "$needs"
    done
}

run_case
