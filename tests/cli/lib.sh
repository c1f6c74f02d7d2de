# Helpers for the cases that run quarn (see cases.sh), each run by
#   SCRIPT CASE QUARN PLUGIN_DIR TEST_PLUGIN_DIR WORKDIR
# in a fresh WORKDIR.
set -u
case_name=$1 quarn=$2 plugins=$3 test_plugins=$4 work=$5
source "$(dirname "${BASH_SOURCE[0]}")/cases.sh"
unset QUARN_PLUGINS
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
command_line=""

# run ARG...: runs quarn (standard input from $stdin, else nothing); sets
# $out, $err and $status.
run() {
    command_line="quarn $*"
    "$quarn" "$@" > out.txt 2> err.txt < "${stdin:-/dev/null}"
    status=$?
    out=$(cat out.txt)
    err=$(cat err.txt)
}

fail() {
    echo "FAIL ($command_line): $1"
    echo "--- stdout:"; cat out.txt 2>/dev/null
    echo "--- stderr:"; cat err.txt 2>/dev/null
    failures=$((failures + 1))
}

want_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
want_out() { [ "$out" = "$1" ] || fail "standard output differs from: $1"; }
want_err() { [ "$err" = "$1" ] || fail "standard error differs from: $1"; }
want_out_match() { [[ $out =~ $1 ]] || fail "standard output does not match $1"; }
want_err_match() { [[ $err =~ $1 ]] || fail "standard error does not match $1"; }
