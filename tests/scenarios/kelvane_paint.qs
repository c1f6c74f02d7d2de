# The face, traced call by call: both layouts with their label column,
# separator and menu arrow, the value region of each kind, the placeholder,
# the label text rule and its alignment, and the disagreement hatch.

# A new box with no cord: "None" and the placeholder, both dimmed; arrow.
box k kelvane
trace k
drawparams k
attr k rounded 3.5
attr k bordercolor 0.1 0.2 0.3 1
attr k bgcolor 0.9 0.8 0.7 1
drawparams k
attr k rounded 8

# A target without the attribute: its name dimmed, and the placeholder.
box s specimen
cord k 0 s 0
attr k attr nosuch
trace k

# Value regions of the horizontal 150 x 20 box (text_width 100).
attr s level 7
attr k attr level
trace k
attr k attr enabled
trace k
attr s tint 0 0.5 1 1
attr k attr tint
trace k
attr s mode 2
attr k attr mode
trace k
attr s steps 7 8
attr k attr steps
trace k
attr k attr title
trace k

# Lock on: no arrow, the label text 9 wider.
attr k lock 1
trace k
attr k lock 0

# Label alignment: left, centred, right, and any other value as left.
attr k align 1
trace k
attr k align 2
trace k
attr k align 7
trace k
attr k align 0

# The label instead of the name, and the name when there is no label.
attr k attr_display 1
attr k attr level
trace k
attr k attr title
trace k
attr k attr_display 0

# A label that the attribute filter leaves out is dimmed.
attr k attrfilter gain
attr k attr level
trace k
attr k attrfilter none

# A box 90 wide: the label column is at most w - 12.
attr k patching_rect 0 0 90 20
attr k attr level
trace k
attr k patching_rect 0 0 150 20

# Two targets holding different values: the hatch over the value region,
# lines from x0 = 106 by 10, each 4 to the left at the bottom.
box t specimen
cord k 0 t 0
attr t level 8
trace k
# Equal values: no hatch.
attr t level 7
trace k
# The values are compared atom by atom: 1 2 against 1 2. differ in type
# (hatch), foo against foo agree (no hatch), NaN against NaN differ (a NaN
# equals nothing). The payload shows as text, so the hatch is all the
# value region draws.
attr k attr payload
attr s payload 1 2
attr t payload 1 2.
trace k
attr s payload foo
attr t payload foo
trace k
attr s payload nan
attr t payload nan
get s payload
trace k
attr k attr level

# A box too wide for an image gets no hatch (and no crash).
attr t level 8
attr k patching_rect 0 0 20000 20
trace k
attr k patching_rect 0 0 150 20
attr t level 7

# A name longer than the label's 512 bytes is cut at a character boundary.
attr k attr éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé
trace k
attr k attr level

# The vertical layout, 150 x 40: label on the top half, value below, and its
# hatch of eighteen lines from x0 = -14.
attr k orientation 1
get k patching_rect
attr k patching_rect 0 0 150 40
get k patching_rect
attr t level 9
trace k
attr k attr enabled
trace k
attr k attr tint
trace k
attr k attr mode
trace k
attr k attr steps
attr t steps 1 2
trace k
attr k lock 1
trace k
uncord k 0 s 0
uncord k 0 t 0
trace k
# The vertical placeholder follows the alignment as the label does: 0x21
# above, then centred 0x24 and right 0x22.
attr k align 1
trace k
attr k align 2
trace k
attr k align 0
