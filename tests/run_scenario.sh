#!/bin/bash
# Runs one patch script through quarn and compares its transcript with the
# expected one, byte for byte. The exit status expected is 0, or N when the
# script's first line is "# exit N".
#   run_scenario.sh QUARN SCRIPT EXPECTED WORKDIR [QUARN OPTIONS...]
quarn=$1 script=$2 expected=$3 work=$4
shift 4
mkdir -p "$work" && cd "$work" || exit 1
want=0
first=$(head -n 1 "$script")
if [[ $first =~ ^#\ exit\ ([0-9]+) ]]; then want=${BASH_REMATCH[1]}; fi
"$quarn" run "$script" "$@" > actual.txt
status=$?
if ! diff -u "$expected" actual.txt; then
    echo "transcript differs from $expected"
    exit 1
fi
if [ "$status" -ne "$want" ]; then
    echo "exit status $status, expected $want"
    exit 1
fi
