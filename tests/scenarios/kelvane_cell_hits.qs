# A press on a row of numbers edits the element drawn under the mouse. In a
# box 250 wide with text_width 100, three cells are drawn from x 105, each
# (250 - 105) / 3 = 48.33 wide: x 150 and 153 lie on cell 0, 154 on cell 1,
# 249 on cell 2. The text field's margins put the edited element in its
# cell, and a drag changes that element.
box s specimen
attr s point 1 2 3
box k kelvane @attr point @patching_rect 0 0 250 20
cord k 0 s 0
mouse k down 150 10
mouse k up 150 10
textfield k
mouse k down 153 10
mouse k drag 153 9
mouse k up 153 9
get s point
mouse k down 154 10
mouse k up 154 10
textfield k
mouse k down 249 10
mouse k up 249 10
textfield k
# Between the separator and the first cell: no element, and a drag changes
# nothing (it would write one number over the row).
mouse k down 103 10
mouse k drag 103 5
mouse k up 103 5
textfield k
get s point

# A label column wider than the box is drawn w - 12 wide (238 here): the
# cells start at 243, each 7 / 3 wide, and a press at 240 is on the value
# (between the separator and the cells: no element), not on the label; 246
# is on cell 1.
attr k text_width 300
mouse k down 240 10
mouse k up 240 10
textfield k
mouse k down 246 10
mouse k up 246 10
textfield k
attr k text_width 100

# Vertical: the cells run from x 5 to w - 5, (260 - 10) / 3 = 83.33 wide;
# tab and a press put the text field on the drawn cell.
box v kelvane @attr point @orientation 1 @patching_rect 0 0 260 40
cord v 0 s 0
key v tab
textfield v
key v tab
textfield v
mouse v down 90 30
mouse v up 90 30
textfield v
mouse v down 250 30
mouse v up 250 30
textfield v
mouse v down 257 30
mouse v up 257 30
textfield v

# A press where the value area has no width selects no element (and the
# margins stay whole numbers, with no overflow).
box z kelvane @attr level @displaymode 4 @patching_rect 1 0
cord z 0 s 0
mouse z down 29 34
mouse z up 29 34
textfield z
