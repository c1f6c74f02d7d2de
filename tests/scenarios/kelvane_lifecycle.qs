# Creation from the saved state, the size rule, the orientation setter's
# resize, the attr and attrfilter setters, and a box saved and restored.

# The size rule: one line high, at least 10 wide.
box k kelvane
attr k patching_rect 0 0 4 50
get k patching_rect
attr k patching_rect 0 0 150 20
get k patching_rect
# The line height is the height of "M" raised to a whole number, plus 6,
# doubled in the vertical orientation, and never less than 10: a font of
# size 1 gives 10 (8, floored), and 16 vertical (doubled before the floor).
box tiny kelvane @fontsize 1
get tiny patching_rect
attr tiny orientation 1
get tiny patching_rect
free tiny

# Horizontal to vertical halves the width and doubles the line height;
# both rectangles follow, and back.
attr k orientation 1
get k patching_rect
get k presentation_rect
textfield k
attr k orientation 0
get k patching_rect
get k presentation_rect
textfield k
# Any nonzero value is vertical: 0 to 0 and 1 to 1 store the value and
# resize nothing; 0 to 2 turns the box vertical, and 2 to 0 back.
attr k orientation 0
get k patching_rect
attr k orientation 2
get k orientation
get k patching_rect
attr k orientation 0
get k patching_rect
attr k orientation 1
attr k orientation 1
get k patching_rect
attr k orientation 0

# A saved vertical box keeps its saved rectangle (not halved again) and its
# saved text width.
restore v data/kelvane_vertical.json
get v orientation
get v patching_rect
get v presentation_rect
get v text_width
get v displaymode
get v attr
textfield v

# A partial saved state: the defaults a new box gets, then the file's
# entries on top.
restore part data/kelvane_partial.json
get part attr
get part text_width
get part attrfilter
get part bgcolor
get part bordercolor
get part rounded
get part patching_rect
textfield part

# attr: a number gives the empty name.
attr k attr 5
get k attr
attr k attr gain
get k attr

# attrfilter: no names or "none" alone: no filter; "none" among others is a
# name; numbers become names.
attr k attrfilter none foo
get k attrfilter
attr k attrfilter 1 2.5 foo
get k attrfilter
attr k attrfilter
get k attrfilter
attr k attrfilter size color
get k attrfilter
attr k attrfilter none
get k attrfilter

# A configured box saved and restored comes back with the same attributes:
# the script reads back the file it wrote.
attr k attr title
attr k displaymode 5
attr k text_width 60
attr k align 2
attr k lock 1
attr k showcaption 1
attr k attr_display 1
attr k menu_display 2
attr k attrfilter title level
attr k bgcolor 0.1 0.2 0.3 1
save k kelvane_saved.json
restore r kelvane_saved.json
get r attr
get r displaymode
get r text_width
get r align
get r lock
get r showcaption
get r attr_display
get r menu_display
get r attrfilter
get r bgcolor
get r patching_rect
textfield r
