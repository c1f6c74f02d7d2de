# The effective display style of each kind of attribute, read back through
# the text field: its text, its margins (a number leaves room for its
# triangle: 113.5 instead of 105), whether it is editable, and its colour.
box k kelvane
box s specimen
attr s steps 1 2 3
attr s point 0.5 1.5 2.5
attr s payload 1 foo 2.5
attr s words a b
attr s title hello
attr s level 7
attr s small 3
attr s ratio 0.25
attr s gain -1.5
attr s shape square
attr s mode 2
attr s enabled 1
attr s tint 1 0 0 1
attr s dimmed 2

# No target: text, not editable, whatever the display mode.
attr k attr level
textfield k
attr k displaymode 3
textfield k
attr k displaymode 0
cord k 0 s 0

# The Automatic table, row by row: onoff, rgba, enum by value, enumindex
# (none of them edited as text).
attr k attr enabled
textfield k
attr k attr tint
textfield k
attr k attr shape
textfield k
attr k attr mode
textfield k
# More than four values: text.
attr s steps 1 2 3 4 5
attr k attr steps
textfield k
# Two to four values: floats, integers, others (text).
attr k attr point
textfield k
attr s steps 1 2 3
attr k attr steps
textfield k
attr k attr words
textfield k
attr k attr payload
textfield k
# One value: float64 and float32 floats, long and char integers, an atom
# as text, a symbol.
attr k attr gain
textfield k
attr k attr ratio
textfield k
attr k attr level
textfield k
attr k attr small
textfield k
attr s payload 5
attr k attr payload
textfield k
attr k attr title
textfield k

# A 64-place array by the values it holds: three integers a row of numbers,
# one a single number, none (64 > 4) text.
attr s steps 4 5 6
attr k attr steps
textfield k
attr s steps 9
attr k attr steps
textfield k
attr s steps
attr k attr steps
textfield k

# The dim flag halves the text colour in Automatic only.
attr k attr dimmed
textfield k
attr k displaymode 2
textfield k
attr k displaymode 0
textfield k

# Forced display modes: the attribute's style, type and dim flag are not
# consulted.
attr k attr enabled
attr k displaymode 2
textfield k
attr k displaymode 1
textfield k
attr k displaymode 5
textfield k
attr k displaymode 8
textfield k
attr k displaymode 6
textfield k
attr k displaymode 0

# A first target without the attribute: text in Automatic, the forced style
# otherwise; not editable.
attr k attr nosuch
textfield k
attr k displaymode 1
textfield k
attr k displaymode 8
textfield k
attr k displaymode 0
attr k attr title
textfield k
# Every target must have it: a second target without it makes the value
# not editable.
box o testobj
cord k 0 o 0
textfield k
uncord k 0 o 0
free o
# (A target that leaves while others stay resolves nothing: "attr" does.)
attr k attr level
attr k attr title
textfield k

# displaymode 9 and -1 are ignored: the element chosen stays (tab goes on
# from element 1 to 2), where a valid mode starts again from none (tab
# gives element 0).
attr s steps 1 2 3
attr k attr steps
attr k displaymode 3
key k tab
key k tab
textfield k
attr k displaymode 9
attr k displaymode -1
key k tab
textfield k
attr k displaymode 3
key k tab
textfield k
attr k displaymode 0
attr k attr title

# The last cord deleted: text, not editable, and no value left on show.
uncord k 0 s 0
textfield k

# The dim flag changed at run time: the text colour follows for the
# inspected attribute only, in Automatic.
cord k 0 s 0
attr k attr gain
textfield k
attrattr s gain dim 1
textfield k
attrattr s level dim 1
textfield k
attrattr s gain dim 0
textfield k
