#!/bin/bash
# quarn's file commands on odd and large files, made by each case in its own
# folder: a script's lines are read up to a cap; sendtext sends a file's
# exact bytes or nothing, and restore reads a saved state with the same
# limits; recordings are written whole or not
# at all; signal files are streamed, so memory stays flat however long they
# are.
#   quarn_files.sh CASE QUARN PLUGIN_DIR TEST_PLUGIN_DIR WORKDIR
# Cases that limit quarn's memory skip themselves (exit 77) in a sanitizer
# build ($QUARN_SANITIZED set), whose shadow memory no limit allows.
source "$(dirname "$0")/lib.sh"

# script NAME LINE...: writes a script of those lines.
script() {
    local name=$1
    shift
    printf '%s\n' "$@" > "$name"
}

size_of() { stat -c %s "$1"; }

# The address-space limit (KiB) of the memory cases: far below what reading
# or recording their files whole would take, far above quarn's own needs.
memory_limit=196608 # 192 MiB
skip_unless_memory_can_be_limited() {
    if [ -n "${QUARN_SANITIZED:-}" ]; then
        echo "skipped: sanitizer build"
        exit 77
    fi
    script tiny.qs 'box f sorvel~ 64'
    if ! (ulimit -v $memory_limit && "$quarn" run tiny.qs --plugins "$plugins" > /dev/null 2>&1); then
        echo "skipped: quarn does not start within $memory_limit KiB of address space here"
        exit 77
    fi
}

case_sendtext_exact_bytes_or_nothing() {
    printf '{"a":1}' > good.json
    printf '{"a":1}\0{"b":2}' > nul_inside.json
    printf '\0{"b":2}' > nul_first.json
    : > empty.json
    mkdir folder.json
    truncate -s 300M large.json # sparse: larger than the limit, on no disk
    script send.qs \
        '# exit 1' \
        'probe p' \
        'box v vormint @name held' \
        'cord v 0 p 0' \
        'sendtext v 0 good.json' \
        'sendtext v 0 nul_inside.json' \
        'sendtext v 0 nul_first.json' \
        'sendtext v 0 empty.json' \
        'sendtext v 0 folder.json' \
        'sendtext v 0 large.json' \
        'sendtext v 0 missing.json' \
        'box show tembrel' \
        'probe shown' \
        'cord show 0 shown 0' \
        'send show 0 dictionary held'
    run run send.qs --plugins "$plugins"
    want_status 1
    want_out "p: dictionary held => a : 1
quarn: line 6: sendtext: nul_inside.json holds a NUL byte (at byte 7); nothing sent
quarn: line 7: sendtext: nul_first.json holds a NUL byte (at byte 0); nothing sent
quarn: line 8: sendtext: empty.json is empty; nothing sent
quarn: line 9: sendtext: folder.json is a folder; nothing sent
quarn: line 10: sendtext: large.json is larger than 256 MiB; nothing sent
quarn: line 11: sendtext: missing.json cannot be read (No such file or directory); nothing sent
shown: a : 1"
    want_err ""
}

case_restore_refuses_what_sendtext_refuses() {
    # restore reads a saved state as sendtext reads its file, each refusal
    # with its own reason; a link to an endless device and a pipe that never
    # ends are read no further than 256 MiB.
    printf '{"class": "uitest", "value": "kept"}' > good.json
    printf '{"class": "uitest"}\x00' > nul.json
    ln -s /dev/zero zeros.json
    mkdir folder.json
    : > empty.json
    truncate -s 300M large.json # sparse: larger than the limit, on no disk
    mkfifo endless.json
    yes '{"class": "uitest", ' > endless.json &
    local writer=$!
    script restore.qs \
        '# exit 1' \
        'restore a folder.json' \
        'restore a zeros.json' \
        'restore a nul.json' \
        'restore a empty.json' \
        'restore a large.json' \
        'restore a endless.json' \
        'restore a missing.json' \
        'restore a good.json' \
        'get a value'
    run run restore.qs --plugins "$plugins" --plugins "$test_plugins"
    # The writer ends when quarn closes the pipe; it is stopped in case
    # quarn never opened it.
    kill "$writer" 2> /dev/null
    wait "$writer" 2> /dev/null
    want_status 1
    out=$(grep -v '^\[post uitest\] oksize' out.txt) # the box's size lines
    want_out "quarn: line 2: folder.json is a folder
quarn: line 3: zeros.json holds a NUL byte (at byte 0)
quarn: line 4: nul.json holds a NUL byte (at byte 19)
quarn: line 5: empty.json is empty
quarn: line 6: large.json is larger than 256 MiB
quarn: line 7: endless.json is larger than 256 MiB
quarn: line 8: missing.json cannot be read (No such file or directory)
a: value kept"
    want_err ""
}

case_endless_pipes_under_a_memory_limit() {
    skip_unless_memory_can_be_limited
    # sendtext and restore from pipes that never end, with 96 MiB of address
    # space beside their 256 MiB cap: refused at the cap, which is held once
    # (a text grown by doubling would hold its last half beside it).
    local limit=$(((256 + 96) << 10))
    mkfifo endless.txt endless.json
    yes abcdefgh > endless.txt &
    local text_writer=$!
    yes '{"class": "uitest", ' > endless.json &
    local state_writer=$!
    script endless.qs 'probe p' 'sendtext p 0 endless.txt' 'restore a endless.json'
    command_line="quarn run endless.qs (address space $limit KiB)"
    (ulimit -v $limit && exec timeout 60 "$quarn" run endless.qs) > out.txt 2> err.txt
    status=$?
    # The writers end when quarn closes the pipes; they are stopped in case
    # quarn never opened them.
    kill "$text_writer" "$state_writer" 2> /dev/null
    wait "$text_writer" "$state_writer" 2> /dev/null
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 1
    want_out "quarn: line 2: sendtext: endless.txt is larger than 256 MiB; nothing sent
quarn: line 3: endless.json is larger than 256 MiB"
    want_err ""
}

case_script_line_cap() {
    # A line of 16 MiB runs; a longer one is refused and ends the script,
    # for no one can tell where the next line starts without reading on.
    local x16
    x16=$(head -c $((16 << 20)) /dev/zero | tr '\0' x)
    {
        echo 'probe p'
        echo "# ${x16:2}"
        echo 'send p 0 after 16 MiB'
        echo "#${x16}"
        echo 'send p 0 never'
    } > long.qs
    run run long.qs
    want_status 1
    want_out $'p: after 16 MiB\nquarn: line 4: is longer than 16 MiB; the script stops here'
    want_err ""
    # An endless device: its NUL byte is found at once, its line refused at
    # the cap.
    command_line="quarn run /dev/zero"
    timeout 60 "$quarn" run /dev/zero > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 1
    want_out $'quarn: line 1: holds a NUL byte (at column 1)\nquarn: line 1: is longer than 16 MiB; the script stops here'
    want_err ""
}

case_endless_script_line_under_a_memory_limit() {
    skip_unless_memory_can_be_limited
    # A line that never ends, from a FIFO and from standard input, with
    # 192 MiB of address space: refused at the cap, never read on.
    local refused="quarn: line 2: is longer than 16 MiB; the script stops here"
    mkfifo endless.qs
    (printf 'probe p\n' && yes abcdefgh | tr -d '\n') > endless.qs &
    local writer=$!
    command_line="quarn run endless.qs (address space $memory_limit KiB)"
    (ulimit -v $memory_limit && exec timeout 60 "$quarn" run endless.qs) > out.txt 2> err.txt
    status=$?
    kill "$writer" 2> /dev/null
    wait "$writer" 2> /dev/null
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 1
    want_out "$refused"
    want_err ""
    command_line="quarn run - (address space $memory_limit KiB)"
    (printf 'probe p\n' && yes abcdefgh | tr -d '\n') |
        (ulimit -v $memory_limit && exec timeout 60 "$quarn" run -) > out.txt 2> err.txt
    status=${PIPESTATUS[1]}
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 1
    want_out "$refused"
    want_err ""
}

case_record_zero_samples() {
    # A valid file with no samples: a WAV with its header, an empty .f64.
    echo "earlier" > zero.f64
    script record.qs 'box f sorvel~ 64' 'record f 0 zero.wav' 'record f 0 zero.f64' 'dsp 0'
    run run record.qs --plugins "$plugins"
    want_status 0
    want_out ""
    [ "$(size_of zero.f64)" -eq 0 ] || fail "zero.f64 is not empty"
    [ "$(head -c 4 zero.wav)" = "RIFF" ] || fail "zero.wav has no WAV header"
    # quarn reads it back as a sound file.
    script read.qs 'box f sorvel~ 64' 'signal f 0 zero.wav' 'dsp 64'
    run run read.qs --plugins "$plugins"
    want_status 0
    want_out ""
    [ -z "$(find . -name '.zero*')" ] || fail "a temporary file was left behind"
}

case_record_of_a_freed_box() {
    echo "earlier" > gone.wav
    script freed.qs \
        '# exit 1' \
        'box f sorvel~ 64' \
        'box g sorvel~ 64' \
        'record f 0 gone.wav' \
        'record g 0 kept.wav' \
        'free f' \
        'dsp 64'
    run run freed.qs --plugins "$plugins"
    want_status 1
    want_out "quarn: line 7: dsp: gone.wav not written: box f was freed before dsp"
    [ "$(cat gone.wav)" = "earlier" ] || fail "gone.wav was changed"
    [ -s kept.wav ] || fail "kept.wav was not written"
}

case_record_keeps_the_earlier_file() {
    # A writer that fails part way (the file size limit, its signal ignored,
    # makes writes fail) leaves the earlier file as it was, and no
    # temporary file.
    printf 'earlier recording' > out.f64
    cp out.f64 earlier.f64
    script long.qs 'box f sorvel~ 64' 'record f 0 out.f64' 'dsp 100000'
    command_line="quarn run long.qs (file size limit 16 KiB)"
    (trap '' XFSZ && ulimit -f 16 && exec "$quarn" run long.qs --plugins "$plugins") > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt)
    want_status 1
    want_out "quarn: line 3: dsp: out.f64 cannot be written (File too large)"
    cmp -s out.f64 earlier.f64 || fail "out.f64 was changed"
    [ -z "$(find . -name '.out.f64.*')" ] || fail "a temporary file was left behind"
    # Killed part way (the same limit with its signal): the earlier file is
    # still whole.
    command_line="quarn run long.qs (killed by the file size limit)"
    (ulimit -f 16 && exec "$quarn" run long.qs --plugins "$plugins") > out.txt 2> err.txt
    status=$?
    [ "$status" -gt 128 ] || fail "quarn was not stopped (status $status)"
    cmp -s out.f64 earlier.f64 || fail "out.f64 was changed"
    # A complete run replaces it.
    run run long.qs --plugins "$plugins"
    want_status 0
    [ "$(size_of out.f64)" -eq $((100032 * 8)) ] || fail "out.f64 holds $(size_of out.f64) bytes"
}

case_record_through_links_and_pipes() {
    # A link keeps pointing at the file that gets the recording; a pipe
    # stays a pipe and receives the samples.
    mkdir real
    echo "earlier" > real/target.f64
    ln -s real/target.f64 link.f64
    mkfifo pipe.f64
    cat pipe.f64 > from_pipe.bin &
    local reader=$!
    script links.qs 'box f sorvel~ 64' 'record f 2 link.f64' 'record f 2 pipe.f64' 'dsp 64'
    run run links.qs --plugins "$plugins"
    wait $reader
    want_status 0
    [ -L link.f64 ] || fail "link.f64 is no longer a link"
    [ -p pipe.f64 ] || fail "pipe.f64 is no longer a pipe"
    [ "$(size_of real/target.f64)" -eq 512 ] || fail "real/target.f64 holds $(size_of real/target.f64) bytes"
    cmp -s real/target.f64 from_pipe.bin || fail "the pipe received other samples"
}

case_script_reads_back_what_it_wrote() {
    # Files a script reads are named relative to its folder, but one it
    # wrote earlier in the run (save, record) is read from where it was
    # written, even when the script's folder holds a file of that name.
    mkdir scripts
    printf '{"class": "uitest", "value": "beside the script"}\n' > scripts/state.json
    cp scripts/state.json scripts/only_here.json
    script scripts/again.qs \
        'box k uitest @value written' \
        'save k state.json' \
        'restore a state.json' \
        'restore b ./state.json' \
        'restore c only_here.json' \
        'get a value' \
        'get b value' \
        'get c value' \
        'box f sorvel~ 64' \
        'record f 0 take.f64' \
        'dsp 64' \
        'box g sorvel~ 64' \
        'signal g 0 take.f64' \
        'dsp 64'
    run run scripts/again.qs --plugins "$plugins" --plugins "$test_plugins"
    want_status 0
    out=$(grep -v '^\[post uitest\] oksize' out.txt) # the box's size lines
    want_out "a: value written
b: value written
c: value \"beside the script\""
    [ -s take.f64 ] || fail "take.f64 was not written"
}

case_long_values_with_tabs_show_without_a_word() {
    # A value of a few hundred kilobytes with thousands of tabs, sent to an
    # inspector and reaching it as data (JSON, a dictionary key), is shown
    # and painted, and no toolkit warning reaches standard error.
    local i
    for ((i = 0; i < 30000; i++)); do printf 'abcdefgh\tijk '; done > tabs.txt
    { printf '{"t":"'; for ((i = 0; i < 30000; i++)); do printf 'abcdefgh\\tijk '; done; printf '"}'; } > tabs.json
    script tabs.qs \
        'box s specimen' \
        'box k kelvane @attr title' \
        'cord k 0 s 0' \
        'sendtext k 0 tabs.txt' \
        'paint k sent.png' \
        'textfield k' \
        'attr s title none' \
        'box v vormint @name d' \
        'box c caskell t : 0' \
        'cord v 0 c 0' \
        'cord c 0 k 0' \
        'sendtext v 0 tabs.json' \
        'attr k patching_rect 0 0 100000 20' \
        'paint k read.png 0.01' \
        'textfield k'
    run run tabs.qs --plugins "$plugins" --plugins "$test_plugins"
    want_status 0
    want_err ""
    [ -s sent.png ] && [ -s read.png ] || fail "the inspector was not painted"
    # Each far wider than its room (the second some million pixels long in
    # a room of a hundred thousand): the start that fits and "…".
    [ "$(grep -c $'^k: textfield "abcdefgh\tijk abcdefgh\tijk .* shows "abcd[^"]*\xe2\x80\xa6"$' out.txt)" = 2 ] ||
        fail "the inspector did not show the start of both values"
}

case_large_signal_under_a_memory_limit() {
    skip_unless_memory_can_be_limited
    # 2^24 samples (128 MiB, sparse) in, all of them recorded, with 192 MiB
    # of address space: reading or recording them whole would not fit.
    truncate -s 128M in.f64
    script large.qs 'box f sorvel~ 64' 'signal f 0 in.f64' 'record f 2 out.f64' 'dsp 16777216 4096'
    command_line="quarn run large.qs (address space $memory_limit KiB)"
    (ulimit -v $memory_limit && exec "$quarn" run large.qs --plugins "$plugins") > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 0
    want_out ""
    want_err ""
    [ "$(size_of out.f64)" -eq $((16777216 * 8)) ] || fail "out.f64 holds $(size_of out.f64) bytes"
}

case_endless_signal_file() {
    # A ".f64" name that leads to an endless device is read as far as the
    # run goes.
    ln -s /dev/zero zeros.f64
    script endless.qs 'box f sorvel~ 64' 'signal f 0 zeros.f64' 'record f 0 out.f64' 'dsp 100000'
    run run endless.qs --plugins "$plugins"
    want_status 0
    want_out ""
    [ "$(size_of out.f64)" -eq $((100032 * 8)) ] || fail "out.f64 holds $(size_of out.f64) bytes"
}

case_out_of_memory_ends_one_line() {
    skip_unless_memory_can_be_limited
    # A text larger than the memory left: that line reports it, the next
    # runs.
    yes '{"key": "value"}' | head -c $((200 << 20)) > big.json
    script oom.qs '# exit 1' 'box v vormint' 'sendtext v 0 big.json' 'probe p' 'send p 0 still running'
    command_line="quarn run oom.qs (address space $memory_limit KiB)"
    (ulimit -v $memory_limit && exec "$quarn" run oom.qs --plugins "$plugins") > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 1
    want_out $'quarn: line 3: out of memory\np: still running'
    want_err ""
    # Room to read 200 MiB of text but not to make it a symbol as well: the
    # line says so, and nothing reaches the probe.
    head -c $((200 << 20)) /dev/zero | tr '\0' a > big.txt
    script symbol.qs 'probe p' 'sendtext p 0 big.txt' 'send p 0 still'
    command_line="quarn run symbol.qs (address space 400000 KiB)"
    (ulimit -v 400000 && exec "$quarn" run symbol.qs) > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 1
    want_out $'quarn: line 2: out of memory\np: still'
    want_err ""
}

run_case
