# The mouse: the separator and its column drag, the label, the value
# branches (checkbox, colour picker, enumeration popup), the double click
# that collapses and restores the column, the cursor and the caption.
box k kelvane @attr level
box s specimen
box t specimen
cord k 0 s 0

# The separator of a 150-wide box at text_width 100: hit from 99 to 101
# (cursor 8); 98 is the label (the menu).
mouse k down 99 10
mouse k up 99 10
mouse k down 101 3
mouse k up 101 3
mouse k down 102 10
mouse k up 102 10
mouse k down 98 10
mouse k up 98 10

# The column drag: to 5 sets 12, clipped to 14; to 200 sets w - 12 = 138.
mouse k down 100 10
mouse k drag 5 10
get k text_width
textfield k
mouse k drag 200 10
get k text_width
textfield k
mouse k up 200 10
# text_width 160 shows the separator at 138, where a press finds it.
attr k text_width 160
mouse k down 138 10
mouse k drag 120 10
get k text_width
mouse k up 120 10

# Without the attribute in every target the column does not follow.
cord k 0 t 0
attr k attr nosuch
mouse k down 120 10
mouse k drag 90 10
get k text_width
mouse k up 90 10
uncord k 0 t 0
# Nor with no target at all.
box n kelvane @attr level
mouse n down 100 10
mouse n drag 50 10
mouse n up 50 10
get n text_width
free n

# The double click on the separator collapses the column to 14 and a
# second one restores it; elsewhere it does nothing. With text_width 160
# the separator shown at 138 is the one that answers.
attr k attr level
attr k text_width 100
mouse k double 50 10
get k text_width
mouse k double 100 10
get k text_width
mouse k double 14 10
get k text_width
attr k text_width 160
mouse k double 138 10
get k text_width
mouse k double 14 10
get k text_width

# A box made from a saved state with text_width 60 collapses from 60 and
# comes back to 60.
restore saved data/kelvane_partial.json
mouse saved double 60 10
get saved text_width
mouse saved double 14 10
get saved text_width
free saved

# In the vertical orientation there is no separator; the top half is the
# label.
attr k text_width 100
attr k orientation 1
attr k patching_rect 0 0 150 40
mouse k down 100 10
mouse k up 100 10
mouse k double 100 10
get k text_width
attr k orientation 0
attr k patching_rect 0 0 150 20

# The checkbox: 3 becomes 0 and 0 becomes 1, in every target, as integers.
cord k 0 t 0
attr k attr enabled
attr s enabled 3
mouse k down 110 10
get s enabled
get t enabled
mouse k down 110 10
get s enabled
get t enabled
mouse k up 110 10
# "Checkbox" mode on another attribute.
attr k attr level
attr k displaymode 8
mouse k down 110 10
get s level
get t level
attr k displaymode 0

# The colour picker opens with the first target's colour; the swatch's
# border widens while it shows; a picked colour goes to every target.
attr s tint 0.1 0.2 0.3 1
attr k attr tint
mouse k down 120 10
trace k
pick k 1 1 0 1
get s tint
get t tint
pickclose k
trace k
# "Color (ARGB)": the picker opens with the colour read alpha first; a
# value that is no colour opens it with opaque black.
attr k displaymode 7
attr s tint 255 0 0 255
mouse k down 120 10
attr k attr point
mouse k down 120 10
pickclose k
attr k displaymode 0

# Enumerations: by index the chosen index, by value the chosen value;
# dismissed, nothing.
attr k attr mode
menu 2
mouse k down 120 10
get s mode
get t mode
attr k attr shape
menu 2
mouse k down 120 10
get s shape
get t shape
mouse k down 120 10
get s shape

# The caption: off, it never shows; on, over the label only; hidden at a
# press, over the separator and the value, and when the mouse leaves.
attr k attr level
mouse k move 50 10
attr k showcaption 1
mouse k move 50 10
mouse k move 60 12
mouse k move 100 10
mouse k move 50 10
mouse k move 120 10
mouse k move 50 10
mouse k down 50 10
mouse k move 50 10
mouse k leave
# With text_width 160 the separator shows at 138, and a move there finds it.
attr k text_width 160
mouse k move 50 10
mouse k move 138 10
attr k text_width 100
attr k attr gain
mouse k move 50 10
attr k showcaption 0
mouse k move 40 10
# Vertical: the caption's third number is 0.
attr k orientation 1
attr k showcaption 1
mouse k move 50 5
mouse k leave
attr k orientation 0

# A locked box: a click on the label does nothing and keeps the cursor.
attr k lock 1
mouse k down 100 10
mouse k down 50 10
mouse k up 50 10
