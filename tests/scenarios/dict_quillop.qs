# quillop: strips its listed keys from the named dictionary itself, sending
# each removed key with its value right, then the dictionary's name left.
probe left
probe pairs
box src vormint @name qw
box q quillop a b
cord q 0 left 0
cord q 1 pairs 0
cord src 0 q 0
# Pairs in the order of the keys, not of the dictionary; one message per
# value, all its atoms as arguments.
send src 0 b : 2 3 a : 1 c : x
# The owner's dictionary has lost the keys.
box show tembrel
probe ps
cord show 0 ps 0
send show 0 dictionary qw
# Absent keys send nothing; the name still goes out.
send q 0 dictionary qw
# A key listed twice is removed once.
attr q keys c c
send src 0 c : 5 d : 6
# No keys: only the name.
attr q keys
send src 0 e : 1
# An empty value, and a nested dictionary (its object atom goes out).
attr q keys e n
send src 0 e : n : { x : 1 } f : 2
# "@keys" wins over typed arguments.
box q2 quillop a @keys f
get q2 keys
# An unregistered name.
send q 0 dictionary qw_missing
# A receiver may change the dictionary while the pairs go out: here the
# pair "dictionary qw" makes a second quillop strip b first, so the first
# one finds b gone and passes it over.
box strip quillop b
probe strip_left
probe strip_pairs
cord strip 0 strip_left 0
cord strip 1 strip_pairs 0
attr q keys dictionary b
uncord src 0 q 0
cord q 1 strip 0
send src 0 dictionary : qw b : 2 c : 3
send q 0 dictionary qw
