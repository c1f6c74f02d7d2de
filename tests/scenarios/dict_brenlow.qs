# brenlow: one key per inlet, values stored in its own named dictionary,
# sent by name when a trigger inlet gets a value or on bang.
probe p
box b brenlow a : 1 b : 2 c : 3 @name bl
cord b 0 p 0
# The middle inlet stores under b and sends nothing (only inlet 0 triggers).
send b 1 7
send b 0 bang
# The left inlet stores and sends at once.
send b 0 5
# Floats, lists, and messages with their selector.
send b 1 2.5
send b 2 list 1 2 3
send b 0 bang
send b 1 foo 1 2
send b 2 bar
send b 0 bang
# Triggers 1 2: the two right inlets send, the left one not.
attr b triggers 1 2
send b 0 10
send b 1 11
send b 2 12
# -1 alone: every inlet sends.
attr b triggers -1
send b 0 20
send b 2 22
# 0 -1: -1 means "every inlet" only alone, so only inlet 0 sends.
attr b triggers 0 -1
send b 1 31
send b 0 30
# No triggers: only bang sends.
attr b triggers
send b 0 40
send b 1 41
send b 0 bang
attr b triggers 0
# A named dictionary arrives as a private copy nested under the key.
box src vormint @name bl_src
send src 0 x : 1 y : { z : 2 }
send b 1 dictionary bl_src
send src 0 x : 99
send b 0 bang
send b 2 dictionary bl_missing
send b 0 bang
# Keys changed through the attribute: inlet k stores under the new key k.
attr b keys q r s
send b 1 100
send b 0 bang
# Fewer keys than inlets: a value at an inlet without a key stores nothing
# and sends nothing, even where it would trigger.
attr b triggers -1
attr b keys q
send b 2 200
send b 0 0
free b
# "@keys" at creation changes the keys but not the inlets.
box k brenlow a : 1 @keys m n @name bl_k
cord k 0 p 0
get k keys
send k 0 1
# No typed argument: one inlet, key foo.
box d brenlow @name bl_d
cord d 0 p 0
send d 0 baz
# A dictionary nested as deep as the host allows cannot go one level lower.
box deep vormint @name bl_deep
sendtext deep 0 dict_lumbrate_deep.txt
send d 0 dictionary bl_deep
send d 0 bang
