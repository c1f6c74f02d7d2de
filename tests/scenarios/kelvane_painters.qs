# The value element painters, traced: checkbox, colour swatch, enumeration
# text and number elements, with their dim rules. Only the value region's
# calls matter here; the label column repeats in every trace.
box k kelvane @lock 1
box s specimen
cord k 0 s 0

# Checkbox: ticked for any nonzero value, only the square for 0.
attr s enabled 3
attr k attr enabled
trace k
attr s enabled 0
trace k
# A value with no atoms: only the square too.
attr s payload
attr k attr payload
attr k displaymode 8
trace k
attr k displaymode 0

# The dim flag halves the checkbox and the number texts, not the triangles
# nor the swatch.
attr s dimmed 1
attr k attr dimmed
attr k displaymode 8
trace k
attr k displaymode 3
trace k
attr k displaymode 6
trace k
attr k displaymode 0

# Swatches: RGBA as it is; "Color (ARGB)" 255 0 0 255 is opaque blue; a
# value of another count than four is opaque black. Corner: rounded / 2.
attr s tint 1 0.5 0.25 0.75
attr k attr tint
trace k
attr k displaymode 7
attr s tint 255 0 0 255
trace k
attr k attr point
trace k
attr k displaymode 0
attr k rounded 3
attr s tint 0 0.5 1 1
attr k attr tint
trace k
attr k rounded 8

# Enumeration by index: "Right" for 2, nothing for 3; by value: the value.
attr s mode 2
attr k attr mode
trace k
attr s mode 3
trace k
attr s shape triangle
attr k attr shape
trace k

# Number elements: integers as they are, floats by the float text; a text
# that does not fit its cell ends in "…" (or is "…" alone), here in a box
# 150 wide and then whole in one 400 wide.
attr s steps 7 -12
attr k attr steps
trace k
attr k patching_rect 0 0 400 20
trace k
attr k patching_rect 0 0 150 20
attr s point 0.25 3 1e999
attr k attr point
trace k
attr k patching_rect 0 0 400 20
trace k
attr k patching_rect 0 0 150 20
# A row of numbers with no values draws no cell.
attr s steps
attr k attr steps
attr k displaymode 3
trace k

# The dim flag on an enumeration: its text and its triangle at half alpha.
attr k displaymode 0
attr k attr mode
attr s mode 1
attrattr s mode dim 1
trace k

# A single number (index -1) paints no text; its triangle is in tricolor,
# and in htricolor while the box has the focus.
attrattr s mode dim 0
attr s level 7
attr k attr level
trace k
focus k
trace k
focus none
