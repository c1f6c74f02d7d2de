# The target list in step with the cords from the outlet, the notifications
# of the targets, values at the inlet written into every target, and the
# colour picker's answers.
box k kelvane @attr payload
box a specimen
box b specimen

# With no target every inlet message writes nothing.
send k 0 5
send k 0 foo

# Two cords to two inlets of one object list it once.
cord k 0 a 0
cord k 0 a 1
cord k 0 b 0
# Cords into the box and cords from other boxes are no targets.
cord a 0 k 0
uncord a 0 k 0

# int, float, list and anything, each into both targets.
send k 0 5
get a payload
get b payload
send k 0 2.5
get a payload
get b payload
send k 0 1 2 3
get a payload
get b payload
send k 0 1 foo 2.5
get a payload
get b payload
send k 0 foo 1 2
get a payload
get b payload
send k 0 bar
get a payload
get b payload
textfield k

# Deleting either cord to an object removes it although the other remains.
uncord k 0 a 1
send k 0 7
get a payload
get b payload
# A deleted cord whose destination is not listed changes nothing.
uncord k 0 a 0
send k 0 8
get b payload

# A change of the first target's value refreshes the text (a is now second).
cord k 0 a 0
attr b payload x y
textfield k
attr a payload z
textfield k

# The first target freed while listed leaves the list; the next one is first.
free b
attr a payload after free
textfield k
send k 0 9
get a payload

# The picker: RGBA in Automatic and "Color (RGBA)", 0..255 alpha first in
# "Color (ARGB)"; the picker closing writes nothing.
attr k attr tint
pick k 1 0 0 1
get a tint
attr k displaymode 7
pick k 1 0 0 1
get a tint
pick k 0 0.5 1 0.25
get a tint
attr k displaymode 6
pick k 0 1 0 1
get a tint
pickclose k
get a tint

# The freeing notification from the last target, then the box going first:
# a freed box never hears from its targets again.
box c specimen
cord k 0 c 0
free k
attr c level 4
attr a level 5
free c
free a
