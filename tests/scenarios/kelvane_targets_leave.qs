# When the targets change, the value text follows the new first target, or
# empties when none is left: a cord deleted, a target freed, the last one
# gone either way. Nothing is left on show over the dimmed "---".
box s specimen
box t specimen
box k kelvane @attr level
attr s level 1
attr t level 2
cord k 0 s 0
cord k 0 t 0
textfield k
# The first target's cord deleted: t is the reference now.
uncord k 0 s 0
textfield k
# The first target freed: s (corded again, second) is the reference now.
cord k 0 s 0
free t
textfield k
# The last target's cord deleted.
uncord k 0 s 0
textfield k

# The last target freed, with a value shown as text.
box u specimen
attr u title hello
attr k attr title
cord k 0 u 0
textfield k
free u
textfield k

# A value drawn by the box (a checkbox) does not refresh the text field, so
# the text of the attribute inspected before stays there; the last target
# freed empties it all the same.
box v specimen
attr v title there
attr v enabled 1
attr k attr title
cord k 0 v 0
textfield k
attr k attr enabled
textfield k
free v
textfield k
