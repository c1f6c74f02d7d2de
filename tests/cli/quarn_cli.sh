#!/bin/bash
# quarn's command line as a user meets it: exit statuses, what goes to
# standard output and what to standard error, a script from standard input,
# plug-in folders searched in order.
#   quarn_cli.sh CASE QUARN PLUGIN_DIR TEST_PLUGIN_DIR WORKDIR
source "$(dirname "$0")/lib.sh"

usage_first_line='^usage: quarn run SCRIPT'

case_help() {
    for args in "--help" "-h" "run x.qs --help" "help brenlow -h"; do
        # shellcheck disable=SC2086
        run $args
        want_status 0
        want_out_match "$usage_first_line"
        want_err ""
    done
}

case_version() {
    run --version
    want_status 0
    want_out_match '^quarn [0-9]+\.[0-9]+\.[0-9]+$'
    want_err ""
}

case_usage_errors() {
    local -a lines=(
        "|a command is needed"
        "frob x|unknown command frob"
        "run|run needs one SCRIPT"
        "run a.qs b.qs|run needs one SCRIPT"
        "help|help needs one CLASS"
        "run a.qs --plugins|--plugins needs a folder"
        "run a.qs --frob|unknown option --frob"
    )
    for line in "${lines[@]}"; do
        # shellcheck disable=SC2086
        run ${line%%|*}
        want_status 64
        want_out ""
        want_err_match "^quarn: ${line#*|}"$'\n'"usage: quarn run SCRIPT"
    done
}

case_run_stdin() {
    # Files a script from standard input reads are named relative to the
    # current folder; its lines are numbered as in a file.
    printf '{"a": 1}' > here.json
    printf '%s\n' 'probe p' 'box v vormint @name fromstdin' 'cord v 0 p 0' 'sendtext v 0 here.json' > script.txt
    stdin=script.txt run run -
    want_status 0
    want_out "p: dictionary fromstdin => a : 1"
    want_err ""
    printf '%s\n' 'probe p' 'send p 0 first' 'frob' 'send p 0 last' > script.txt
    stdin=script.txt run run -
    want_status 1
    want_out $'p: first\nquarn: line 3: unknown command frob\np: last'
    want_err ""
}

case_script_from_other_editors() {
    # A leading UTF-8 byte-order mark is skipped; LF, CR LF and a lone CR
    # each end a line; a line holding a NUL byte is refused whole, its
    # column counted in bytes from 1 (é is two). A file and standard input
    # read alike.
    printf '\xef\xbb\xbfprobe p\rsend p 0 old mac\rsend p 0 windows\r\nsend p 0 unix\n' > editors.qs
    printf 'send p 0 a\x00b\n\r\x00\n# note\x00\r\r\nsend p 0 \xc3\xa9\x00\n' >> editors.qs
    printf '\xef\xbb\xbfsend p 0 inner mark\nsend p 0 last' >> editors.qs
    local transcript="p: old mac
p: windows
p: unix
quarn: line 5: holds a NUL byte (at column 11)
quarn: line 7: holds a NUL byte (at column 1)
quarn: line 8: holds a NUL byte (at column 7)
quarn: line 10: holds a NUL byte (at column 12)
quarn: line 11: unknown command "$'\xef\xbb\xbf'"send
p: last"
    run run editors.qs
    want_status 1
    want_out "$transcript"
    want_err ""
    stdin=editors.qs run run -
    want_status 1
    want_out "$transcript"
    want_err ""
}

case_one_transcript_line_per_line() {
    # A line feed or carriage return inside a console or probe line is
    # written as its picture (U+240A, U+240D), so each transcript line is
    # one line; a backslash typed takes the next character as it is (a\nb
    # is anb), so only a typed \\n prints as a backslash and an n.
    printf '{"b":2}\n' > newline.json
    printf 'a\r\nb' > crlf.txt
    printf '{"f":"a\\nb","g":"c\\rd"}' > escaped.json
    printf '%s\n' 'probe p' 'sendtext p 0 newline.json' 'sendtext p 0 crlf.txt' \
        'box v vormint @name v' 'probe o' 'cord v 0 o 0' 'sendtext v 0 escaped.json' \
        'box t testobj' 'sendtext t 0 newline.json' 'send p 0 a\nb' 'send p 0 a\\nb' 'send p 0 x "a\\nb"' \
        > breaks.qs
    run run breaks.qs --plugins "$plugins" --plugins "$test_plugins"
    want_status 0
    want_out 'p: {"b":2}␊
p: a␍␊b
o: dictionary v => f : "a␊b" g : "c␍d"
[post testobj] created with 2 inlets
[post testobj] anything {"b":2}␊ with 0 arguments at inlet 0
p: anb
p: a\nb
p: x "a\\nb"'
    want_err ""
}

case_run_unreadable() {
    # Fatal errors go to standard error alone; nothing runs.
    mkdir folder
    run run folder
    want_status 66
    want_out ""
    want_err "quarn: folder: is a folder, not a script"
    run run missing.qs
    want_status 66
    want_out ""
    want_err "quarn: missing.qs: cannot be read (No such file or directory)"
    # Standard input that is a folder or closed is no empty script.
    stdin=folder run run -
    want_status 66
    want_out ""
    want_err "quarn: standard input cannot be read (Is a directory)"
    command_line="quarn run - <&-"
    "$quarn" run - > out.txt 2> err.txt <&-
    status=$?
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 66
    want_out ""
    want_err "quarn: standard input cannot be read (Bad file descriptor)"
}

case_fatal_errors_apart() {
    # help's fatal errors on standard error, the transcript of a script with
    # bad lines on standard output alone.
    run help nosuchclass --plugins "$plugins" --plugins "$test_plugins"
    want_status 1
    want_out ""
    want_err "quarn: unknown class nosuchclass"
    run help testfail --plugins "$plugins" --plugins "$test_plugins"
    want_status 1
    want_out ""
    want_err "quarn: testfail gave no object"
    printf '%s\n' 'box t testfail' 'send t 0 1' > bad.qs
    run run bad.qs --plugins "$plugins" --plugins "$test_plugins"
    want_status 1
    want_out $'[error] testfail: refusing to be made\nquarn: line 1: testfail gave no object\nquarn: line 2: t was not created (line 1)'
    want_err ""
}

case_plugin_folders() {
    # first/ has the test plug-in and an alias to it; second/ has another
    # library under the same file name (skipped: first/ has that name), an
    # alias of the same name to another class (first/'s stays), and one
    # more plug-in (found).
    mkdir first second
    cp "$test_plugins/testobj.kbx" first/
    echo "thing testobj" > first/aliases.txt
    cp "$plugins/brenlow.kbx" second/testobj.kbx
    cp "$plugins/caskell.kbx" second/
    echo "thing caskell" > second/aliases.txt
    printf '%s\n' 'box t thing k:' 'box b brenlow k:' 'box c caskell k:' > folders.qs
    local first_wins=$'[post testobj] created with 2 inlets\nquarn: line 2: unknown class brenlow'
    run run folders.qs --plugins first --plugins second
    want_status 1
    want_out "$first_wins"
    QUARN_PLUGINS=first:second run run folders.qs
    want_status 1
    want_out "$first_wins"
    QUARN_PLUGINS=::first::second: run run folders.qs
    want_out "$first_wins"
    # In the other order, second/testobj.kbx (brenlow's library) wins.
    QUARN_PLUGINS=second:first run run folders.qs
    want_status 0
    want_out ""
    # --plugins replaces $QUARN_PLUGINS.
    QUARN_PLUGINS=second run run folders.qs --plugins first --plugins second
    want_out "$first_wins"
    # A folder that is not there is named, the others still load.
    run run folders.qs --plugins nowhere --plugins first --plugins second
    want_status 2
    want_out $'quarn: plug-in nowhere: no such plug-in folder\n'"$first_wins"
}

case_plugin_folder_caps() {
    # A folder of more than 4096 plug-ins is skipped whole; at 4096 each is
    # tried. An aliases.txt larger than 1 MiB, holding a NUL byte or a
    # folder gives no alias; one of 1 MiB does.
    mkdir many most good nul folder
    for i in $(seq 1 4096); do : > "most/p$i.kbx"; done
    cp most/*.kbx many/ && : > many/one_more.kbx
    cp "$test_plugins/testobj.kbx" good/
    { echo "thing testobj"; head -c $(((1 << 20) - 14)) /dev/zero | tr '\0' '#'; } > good/aliases.txt
    [ "$(stat -c %s good/aliases.txt)" -eq $((1 << 20)) ] || fail "good/aliases.txt is not 1 MiB"
    printf 'box t thing k:\n' > alias.qs
    run run alias.qs --plugins many --plugins good
    want_status 2
    want_out $'quarn: plug-in many: holds more than 4096 plug-ins; none loaded from it\n[post testobj] created with 2 inlets'
    run run alias.qs --plugins most --plugins good
    want_status 2
    [ "$(grep -c '^quarn: plug-in most/p[0-9]*\.kbx: ' out.txt)" -eq 4096 ] || fail "not every plug-in of most/ was tried"
    echo "#" >> good/aliases.txt
    printf 'thing testobj\n\0' > nul/aliases.txt
    mkdir folder/aliases.txt
    run run alias.qs --plugins good --plugins nul --plugins folder
    want_status 2
    want_out "quarn: plug-in good/aliases.txt: is larger than 1 MiB; none of its aliases taken
quarn: plug-in nul/aliases.txt: holds a NUL byte (at byte 14); none of its aliases taken
quarn: plug-in folder/aliases.txt: is a folder; none of its aliases taken
quarn: line 1: unknown class thing"
}

case_plugin_folder_entries_that_are_no_files() {
    # A FIFO (with no writer, which an open to read would wait for, or with
    # an endless one), a socket, a device or a folder, named as a plug-in, as
    # an alias file or as the folder itself, is named with what it is and
    # skipped at once; a link to a plug-in loads it.
    mkdir odd zeros endless
    mkfifo odd/fifo.kbx odd/aliases.txt endless/aliases.txt pipe
    mkdir odd/folder.kbx
    perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "odd/socket.kbx", Listen => 1) or die "$!\n"' ||
        fail "cannot make a socket"
    ln -s /dev/zero odd/zeros.kbx
    ln -s /dev/zero zeros/aliases.txt
    ln -s "$test_plugins/testobj.kbx" odd/testobj.kbx
    yes "alias target" > endless/aliases.txt &
    local writer=$!
    printf 'box t testobj\n' > odd.qs
    command_line="quarn run odd.qs --plugins odd --plugins zeros --plugins endless --plugins pipe"
    timeout 60 "$quarn" run odd.qs --plugins odd --plugins zeros --plugins endless --plugins pipe > out.txt 2> err.txt
    status=$?
    # The writer ends when quarn closes the FIFO; it is stopped in case
    # quarn never opened it.
    kill "$writer" 2> /dev/null
    wait "$writer" 2> /dev/null
    out=$(cat out.txt) err=$(cat err.txt)
    want_status 2
    want_out "quarn: plug-in odd/fifo.kbx: is a FIFO
quarn: plug-in odd/folder.kbx: is a folder
quarn: plug-in odd/socket.kbx: is a socket
quarn: plug-in odd/zeros.kbx: is a device
quarn: plug-in odd/aliases.txt: is a FIFO; none of its aliases taken
quarn: plug-in zeros/aliases.txt: is a device; none of its aliases taken
quarn: plug-in endless/aliases.txt: is a FIFO; none of its aliases taken
quarn: plug-in pipe: is a FIFO, not a folder
[post testobj] created with 2 inlets"
    want_err ""
}

case_transcript_survives_a_kill() {
    # What a line printed is on standard output before the next line runs,
    # so a run killed in a later line keeps it. Line 4 opens a pipe that
    # the case opens too: once its open returns, quarn is in line 4, and it
    # is killed there.
    mkfifo held
    printf '%s\n' 'probe p' 'send p 0 before' 'frob' 'sendtext p 0 held' 'send p 0 after' > kill.qs
    command_line="quarn run kill.qs (killed in line 4)"
    "$quarn" run kill.qs --plugins "$plugins" > out.txt 2> err.txt &
    local pid=$!
    timeout 60 bash -c "exec 3> held && kill -KILL $pid" || fail "quarn never reached line 4"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    status=$?
    out=$(cat out.txt)
    want_status 137
    want_out $'p: before\nquarn: line 3: unknown command frob'
}

case_text_libraries_stop_the_run() {
    # GLib ends the process when it cannot allocate; quarn says so in one
    # last line that names the script line, after what earlier lines
    # printed, and exits with 1. A thread that pango asks for and cannot
    # have for want of memory is the same; GLib's other fatal errors end the
    # run with GLib's words. The preloaded glib_fails makes GLib fail when
    # the text reaches pango.
    printf '%s\n' 'probe p' 'send p 0 before' 'box s specimen' 'box k kelvane @attr title' 'cord k 0 s 0' \
        'attr s title glib-fails-here' 'send p 0 after' > glib.qs
    local out_of_memory="quarn: line 6: out of memory in the text libraries; the run stops here"
    local thread="creating thread '[pango] FcInit': Error creating thread: Resource temporarily unavailable"
    local other="g_thread_new: the thread pool is closed"
    local with want last
    for with in "" "$thread" "$other"; do
        case $with in
        "$other") want="quarn: line 6: the text libraries failed ($other); the run stops here" ;;
        *) want=$out_of_memory ;;
        esac
        command_line="quarn run glib.qs (GLib fails${with:+ with: $with})"
        # Preloaded into quarn alone; the sanitizer build's allocator gives
        # null for a block too large, as glibc's does.
        GLIB_FAILS_ON=glib-fails-here GLIB_FAILS_WITH=$with LD_PRELOAD=$QUARN_GLIB_FAILS \
            ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1 \
            "$quarn" run glib.qs --plugins "$plugins" --plugins "$test_plugins" > out.txt 2> err.txt
        status=$?
        out=$(cat out.txt)
        want_status 1
        want_out "p: before"
        last=$(tail -n 1 err.txt)
        [ "$last" = "$want" ] || fail "the last line of standard error is: $last"
    done
}

case_test_plugins_apart() {
    # The build's own plug-in folder holds the shipped plug-ins only.
    [ ! -e "$plugins/testobj.kbx" ] || fail "$plugins holds the test plug-in"
    [ -e "$plugins/brenlow.kbx" ] || fail "$plugins lacks brenlow.kbx"
    run help testobj
    want_status 1
    want_err "quarn: unknown class testobj"
    run help testobj --plugins "$plugins" --plugins "$test_plugins"
    want_status 0
    want_out_match '^testobj'
}

case_readme_first_patch() {
    # The README opens with demo/hello.qs and its transcript: its first two
    # indented blocks.
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    awk -v want=1 -f "$here/readme_block.awk" "$here/../../README.md" > readme_script.qs
    awk -v want=2 -f "$here/readme_block.awk" "$here/../../README.md" > readme_transcript.txt
    cmp -s readme_script.qs "$here/../../demo/hello.qs" || fail "the README's first patch is not demo/hello.qs"
    run run "$here/../../demo/hello.qs" --plugins "$plugins"
    want_status 0
    want_out "$(cat readme_transcript.txt)"
    want_err ""
}

run_case
