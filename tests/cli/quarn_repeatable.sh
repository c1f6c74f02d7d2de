#!/bin/bash
# Two runs of one script print the same transcript, byte for byte: the host
# hashes texts under a key drawn afresh by every process, and nothing it
# prints may depend on where a text's symbol or a key lies in its tables.
#   quarn_repeatable.sh CASE QUARN PLUGIN_DIR TEST_PLUGIN_DIR WORKDIR
source "$(dirname "$0")/lib.sh"

# A JSON object of many keys, in an order no table would give, holding
# nested objects and arrays of strings: every string a new symbol.
many_keys_json() {
    awk 'BEGIN {
        srand(7);
        printf "{";
        for (i = 0; i < 20000; i++) {
            k = sprintf("k%08x%d", int(rand() * 4294967295), i);
            if (i) printf ",";
            if (i % 500 == 0) {
                printf "\"%s\":{", k;
                for (j = 0; j < 40; j++)
                    printf "%s\"n%d_%x\":[\"s%x\",\"t%d\"]", (j ? "," : ""), j, int(rand() * 65535), int(rand() * 1e9), j;
                printf "}";
            } else {
                printf "\"%s\":\"v%x\"", k, int(rand() * 4294967295);
            }
        }
        printf "}";
    }'
}

case_same_transcript_twice() {
    many_keys_json > many.json
    cat > many.qs <<'QS'
box read vormint @name many
probe read_out
cord read 0 read_out 0
sendtext read 0 many.json
box json tembrel @mode json
probe as_json
cord json 0 as_json 0
send json 0 dictionary many
box syntax tembrel
probe as_syntax
cord syntax 0 as_syntax 0
send syntax 0 dictionary many
box walk rovtane
probe entry
cord walk 0 entry 0
send walk 0 dictionary many
box show lumbrate
send show 0 dictionary many
box slice fennock @keys k00000000 n0_1
probe sliced
probe rest
cord slice 0 sliced 0
cord slice 1 rest 0
send slice 0 dictionary many
QS
    run run many.qs --plugins "$plugins"
    want_status 0
    want_err ""
    cp out.txt first.txt
    # The JSON read back is the text itself: keys in the text's order.
    [ "$(grep '^as_json: ' first.txt)" = "as_json: $(cat many.json)" ] ||
        fail "the JSON written back is not the JSON read"
    [ "$(grep -c '^entry: ' first.txt)" -eq 20000 ] || fail "rovtane did not send one message per key"
    for attempt in 2 3; do
        run run many.qs --plugins "$plugins"
        cmp -s first.txt out.txt || fail "run $attempt printed another transcript than run 1"
    done
    # The demo patches too, as a new user runs them.
    for round in 1 2; do
        for patch in "$(dirname "$0")"/../../demo/*.qs; do
            run run "$patch" --plugins "$plugins"
            cat out.txt >> "demos$round.txt"
        done
    done
    [ -s demos1.txt ] || fail "the demo patches printed nothing"
    cmp -s demos1.txt demos2.txt || fail "two runs of the demo patches printed other transcripts"
}

run_case
