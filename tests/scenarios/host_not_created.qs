# exit 1
# A box line that makes no object is reported with its line; every later line
# that names its ID says where it was not created, until a box line binds
# the ID.
probe p
box t testfail
box u nosuchclass
send t 0 1
cord t 0 p 0
cord p 0 u 0
attr u mode x
get t mode
free t
box t testobj
cord t 0 p 0
send t 0 1
free t
send t 0 1
