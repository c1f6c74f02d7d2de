# exit 1
# What a box shows: its text field, its draw parameters and its drawing
# calls. A traced paint prints each call on the box's context ("draw") and
# on a context made during the paint ("draw@N", N counting its images).
box k uitest @color 0.22 0.5 0.75 1
textfield k
drawparams k
trace k
# The box's own changes show in the next trace.
attr k color 1 0 0
attr k value "a \"quoted\" text"
textfield k
trace k
# Paint into a PNG (the file is checked by a test of its own).
paint k k.png
paint k k2.png 2
paint k k3.png 0.5
# The host keeps the size the box agrees to in "oksize", whoever sets it.
attr k patching_rect 5 5 3 50
get k patching_rect
send k 0 setrect 1 2 300 1
get k patching_rect
attr k fontsize 24
attr k patching_rect 0 0 150 20
get k patching_rect
# Bad lines.
paint k
paint k /no/such/folder/k.png
paint k k.png 0
paint k k.png -1
paint k k.png big
paint k k.png 1 2
trace
trace k extra
drawparams
textfield k k
box s specimen
trace s
paint s s.png
drawparams s
textfield s
