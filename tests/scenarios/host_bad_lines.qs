# exit 1
# Bad lines are reported with their number; the script goes on.
box t testobj
probe p
nosuchcommand 1 2
box u nosuchclass
box t testobj
cord t 5 p 0
cord t 0 p 3
cord t 0 nobody 0
cord t 0 p 0
cord t 0 p 0
uncord t 1 p 0
send nobody 0 1
send t 9 1
send t 0 "unbalanced
attr t
get t
free nobody
send t 0 still 1 alive
