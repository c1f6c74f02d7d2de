# The attribute menu: a click on the label offers the attributes every
# target shares (hidden, quick-reference-hidden, read-only, marked and,
# on a target that is no user-interface box, user-interface-only ones left
# out), as labels, names or both, sorted, at the mouse; the choice becomes
# "attr". The view shows canvas point (0, 0) at screen point (200, 100).
box k kelvane
box s specimen
box t specimen
box o testobj
probe p
attr k patching_rect 30 40 150 20

# No target: no popup.
mouse k down 50 10
get k attr

# One specimen: its offered attributes by label, at the mouse.
cord k 0 s 0
menu 1
mouse k down 50 10
get k attr
textfield k

# By name, and by label with the name; a dismissed menu changes nothing.
attr k menu_display 1
menu 4
mouse k down 60 5
get k attr
attr k menu_display 2
menu dismiss
mouse k down 50 10
get k attr
# An answer outside the entries changes nothing either.
menu 99
mouse k down 50 10
get k attr
# The chosen entry is matched whole: "Level (level)" gives level.
menu 1
mouse k down 50 10
get k attr
attr k menu_display 0

# Two specimens: the same names. A specimen and another class: only the
# names both offer.
cord k 0 t 0
mouse k down 50 10
cord k 0 o 0
menu 1
mouse k down 50 10
get k attr
uncord k 0 o 0
uncord k 0 t 0

# The filter: [size, color] lets only those names through; nothing left
# with one target gives the single entry "none", and choosing it sets it.
attr k attrfilter size color
mouse k down 50 10
attr k attrfilter gain level nosuch
mouse k down 50 10
attr k attrfilter nosuch
menu 0
mouse k down 50 10
get k attr
# [none, foo]: only the names none and foo pass, and no "none" entry is
# added.
attr k attrfilter none foo
mouse k down 50 10
attr k attrfilter none

# Several targets and no name left: the popup comes with no entries. It
# still takes the answer queued, which the box finds out of range.
attr k attrfilter nosuch
cord k 0 t 0
menu 0
mouse k down 50 10
get k attr
uncord k 0 t 0
attr k attrfilter none

# A locked box opens no menu.
attr k lock 1
mouse k down 50 10
attr k lock 0

# A target without attributes: no popup, and the label says "None" while
# nothing is chosen.
uncord k 0 s 0
attr k attr nothing
cord k 0 p 0
mouse k down 50 10
trace k

# A kelvane box as the target is a user-interface box: an attribute marked
# user-interface-only (its "lock", marked here at run time) is offered.
uncord k 0 p 0
box k2 kelvane
attrattr k2 lock uionly 1
cord k 0 k2 0
mouse k down 50 10
