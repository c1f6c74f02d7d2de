# caskell: one outlet per key; the values go out right to left.
box c caskell a : 0 b : 0
probe pa
probe pb
cord c 0 pa 0
cord c 1 pb 0
box src vormint @name ck_src
cord src 0 c 0
# A bang before any dictionary sends nothing.
send c 0 bang
send src 0 a : 1 b : 2 3
# A key the dictionary lacks leaves its outlet silent.
send src 0 b : hello world
send src 0 a : 1.5 c : 3
# Symbols, and a nested dictionary (which goes out by name).
send src 0 a : foo b : { n : 1 }
# bang repeats the output from the present contents of the last name.
send src 0 a : 7
send c 0 bang
# Keys set in another order change which value each outlet sends.
attr c keys b a
send src 0 a : 1 b : 2
# Keys beyond the outlets made have nowhere to go.
attr c keys a b z
send src 0 a : 1 b : 2 z : 3
# After the named dictionary is freed, bang reports it.
free src
send c 0 bang
send c 0 dictionary ck_missing
# No typed argument: one outlet, key foo.
box d caskell
get d keys
probe pd
cord d 0 pd 0
box src2 vormint @name ck_src2
cord src2 0 d 0
send src2 0 foo : bar
