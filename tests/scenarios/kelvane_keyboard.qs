# The keyboard: tab through number elements (the text field follows the
# edited cell), up and down on integers, typing that starts an edit, the
# key filter of each display state, escape, and "enter" in each display.
box k kelvane @attr steps @patching_rect 0 0 250 20
box s specimen
box t specimen
cord k 0 s 0
cord k 0 t 0

# Tab: -1, 0, 1, 2, 3, 0 over four elements; the margins cover the cell
# (element 2: 186, 3, 39.25, 3), and the text shows that element.
attr s steps 10 20 30 40
attr k attr steps
textfield k
key k tab
textfield k
key k tab
textfield k
key k tab
textfield k
key k tab
textfield k
key k tab
textfield k
# The edited element shows no painted text; with the focus its triangle is
# highlighted.
focus k
trace k
focus none

# Up and down write the whole value, the element stepped as a float atom.
key k down
get s steps
get t steps
attr k attr level
attr s level 7
key k up
get s level
get t level
# Element 1 of 1 2 3 down by one: 1 1.0 3.
attr k attr point
attr k displaymode 3
attr s point 1 2 3
key k tab
key k tab
key k down
get s point
get t point
# An element beyond the value (index 5 of a value that shrank to two)
# steps the first atom.
attr k attr steps
attr k displaymode 3
attr s steps 1 2 3 4 5 6 7 8
attr k displaymode 3
key k tab
key k tab
key k tab
key k tab
key k tab
key k tab
attr s steps 1 2
key k up
get s steps
# Tab with no elements takes no step; up and down on a first value with no
# atoms write nothing (t keeps its 2 2).
attr s steps
attr k displaymode 3
key k tab
textfield k
key k up
key k down
get s steps
get t steps
attr k displaymode 0
# Up on the largest integer stays there.
attr k attr level
attr s level 2147483647
key k up
get s level

# Typing: a digit starts an edit of an integer, a letter does not; a text
# display takes letters, and a letter beyond ASCII as its UTF-8 text.
attr s level 7
key k 5
key k 8
textfield k
key k escape
textfield k
get s level
key k a
attr k attr title
key k a
key k é
key k up
key k return
get s title
get t title
key k é
key k escape
get s title
# Beyond ASCII only letters and digits start an edit (é above, λ and the
# Arabic-Indic digit ٣ here), not signs such as € and ×.
key k €
key k ×
textfield k
key k λ
key k escape
key k ٣
key k escape

# The key filter while editing: integers take digits, "-" and the arrows
# (which change nothing), not "."; floats take digits, "-" and ".", not the
# arrows; text takes every key; delete and backspace always.
attr k attr level
key k -
key k 1
key k .
key k 2
key k up
key k backspace
key k 5
key k tab
get s level
get t level
attr k attr gain
key k 2
key k .
key k 5
key k down
key k x
key k return
get s gain
get t gain

# enter: a list display writes the parsed atoms; a symbol display one
# symbol of the whole text; a single float the first parsed atom as it
# parsed (a float 3.5, an integer 12); a multi-number display replaces the
# edited element (as an integer or a float) and writes the whole value.
attr k attr payload
key k 1
type k " 2 foo"
key k return
get s payload
get t payload
attr k attr title
key k 1
type k " 2 foo"
key k return
get s title
attr k attr payload
attr k displaymode 2
key k 3
type k .5
key k return
get s payload
key k 1
key k 2
key k return
get s payload
attr k displaymode 0
attr s steps 1 2 3
attr k attr steps
key k tab
key k tab
key k 7
key k return
get s steps
get t steps
attr k displaymode 0
attr k attr point
attr s point 1.5 2 3
key k tab
key k tab
key k 2
type k .5
key k return
get s point
get t point

# No element chosen: the first target's value goes to every target.
attr k displaymode 0
attr t point 9 9 9
key k 5
key k return
get s point
get t point

# No target: no key is taken.
uncord k 0 s 0
uncord k 0 t 0
key k 5
key k tab
