# fennock: slices a named dictionary into its listed keys (left) and the
# rest (right), both under fresh names for the length of the call.
probe slice
probe rest
box src vormint @name fk
box f fennock @keys c a
cord f 0 slice 0
cord f 1 rest 0
cord src 0 f 0
# The rest goes out first; the slice holds the keys in the order listed.
send src 0 a : 1 b : 2 3 c : { d : 4 } e : x
# The input is the same after the call, nested values included.
box show tembrel
probe ps
cord show 0 ps 0
send show 0 dictionary fk
# Every key listed: the rest is empty.
attr f keys e c b a
send f 0 dictionary fk
# No keys: the rest is a full copy, the slice empty.
attr f keys
send f 0 dictionary fk
# Keys the input lacks are passed over.
attr f keys zz a
send f 0 dictionary fk
# The names lead nowhere once the call is over.
box late caskell a : 0
probe pl
cord late 0 pl 0
cord f 0 late 0
send f 0 dictionary fk
send late 0 bang
# Typed arguments are not keys.
box typed fennock a b
get typed keys
# An unregistered name.
send f 0 dictionary fk_missing
