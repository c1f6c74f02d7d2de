# nestoby: the right inlet keeps a copy of a dictionary; the left inlet
# sends that copy joined with the left dictionary's other keys (the right
# value wins where both have a key).
probe p
box n nestoby
cord n 0 p 0
# bang before any left input: the empty result.
send n 0 bang
box left vormint @name ns_left
box right vormint @name ns_right
cord right 0 n 1
send right 0 a : 1 b : 2
# Nothing goes out for the right inlet; the left one joins.
box l2 vormint @name ns_left2
send left 0 b : 5 c : 3
send n 0 dictionary ns_left
# Each left input starts afresh from the right copy.
send l2 0 d : 4
send n 0 dictionary ns_left2
send n 0 dictionary ns_left
# The left dictionary is only read.
box show tembrel
probe ps
cord show 0 ps 0
send show 0 dictionary ns_left
# The kept copy does not follow its source.
uncord right 0 n 1
send right 0 a : 100
send n 0 dictionary ns_left
# Unregistered names change nothing and say nothing, at either inlet.
send n 1 dictionary ns_missing
send n 0 dictionary ns_missing
send n 1 bang
# Typed arguments give the first right contents; words that are no
# dictionary syntax leave it empty, silently.
box t nestoby a : 0 z : 9
probe pt
cord t 0 pt 0
send t 0 dictionary ns_left
box bad nestoby a b c
probe pb
cord bad 0 pb 0
send bad 0 dictionary ns_left
# No typed argument and no right input: the result is a copy of the left
# dictionary.
box plain nestoby
probe pp
cord plain 0 pp 0
send plain 0 dictionary ns_left2
# Its own result name at the left inlet gives what two distinct
# dictionaries would: the right copy joined with the previous result.
# A hollet catches the result's name and a rovtane plays it back once.
box gate hollet ns_gate
box back rovtane
cord t 0 gate 0
cord gate 0 back 0
cord back 0 t 0
send t 1 dictionary ns_right
send t 0 dictionary ns_left2
send gate 0 bang
