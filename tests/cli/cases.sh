# The frame of a script of cases: each case is a function case_NAME, run as
# one ctest test named after it. A case calls fail for every check that
# fails; the test fails when any did. $case_name names the case to run.
failures=0

run_case() {
    if ! declare -F "case_$case_name" > /dev/null; then
        echo "no case $case_name"
        exit 1
    fi
    "case_$case_name"
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
    echo "passed"
}
