# The value text in the text field: the float text of a single float, the
# integer text, the whole value of lists and texts, and the refresh that
# leaves an empty value's field empty.
box k kelvane @attr gain
box s specimen
cord k 0 s 0

# Float texts: "%f" less the zeros after the point; the point stays.
attr s gain 2
textfield k
attr s gain 1.5
textfield k
attr s gain -0.25
textfield k
attr s gain 100
textfield k
attr s gain 0.0000001
textfield k
attr s gain 123456.789
textfield k
attr s gain 3.14159
textfield k
attr s gain 1e999
textfield k
attr s gain -1e999
textfield k
attr s gain nan
textfield k

# Integers, as they are.
attr k attr level
attr s level -7
textfield k
# A multi-number value shows no element until one is chosen.
attr k attr point
attr s point 1.5 2 3
textfield k
# An element past the value's end shows nothing: element 5 of six integers,
# then the value shrinks to two.
attr s steps 1 2 3 4 5 6
attr k attr steps
attr k displaymode 3
key k tab
key k tab
key k tab
key k tab
key k tab
key k tab
textfield k
attr s steps 1 2
textfield k
# Floats renew the element count with each text, also while no element is
# chosen: one value at the resolution, three after the change, so tab goes
# on to element 1 (integers keep the count of the resolution).
attr s steps 1
attr k displaymode 4
attr s steps 1 2 3
key k tab
key k tab
textfield k
attr s steps 1
attr k displaymode 3
attr s steps 1 2 3
key k tab
key k tab
textfield k
attr k displaymode 0

# Whole values: a list, and a list emptied.
attr k attr payload
attr s payload 1 foo 2.5
textfield k
attr s payload
textfield k
attr s payload "a b" c
textfield k
