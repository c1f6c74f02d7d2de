# Any nonzero "orientation" is vertical, everywhere: the face, the size rule
# and line height, and the text field's margins (which put the value in the
# lower half). orientation 2 behaves as 1 does.
box s specimen
attr s gain 1.5
box k kelvane @attr gain
cord k 0 s 0
attr k orientation 1
get k patching_rect
textfield k
attr k orientation 0
get k patching_rect
textfield k
attr k orientation 2
get k orientation
get k patching_rect
textfield k
trace k
# From one vertical value to another nothing is resized; back to 0 it is.
attr k orientation 1
get k patching_rect
attr k orientation -3
get k patching_rect
attr k orientation 0
get k patching_rect
textfield k
# The size rule keeps a box two lines high for any nonzero orientation.
box v kelvane @attr gain @orientation 2
cord v 0 s 0
attr v patching_rect 0 0 120 20
get v patching_rect
textfield v
