# The number drag: the step chosen from the clicked digit of the number as
# the text field shows it (six decimals at the start), never finer than the
# single-precision spacing of the value; halves rounded away from zero;
# the drag_decimals shown in the text field while the button is down.
# The box is 250 wide so that "12.345000" fits whole.
box k kelvane @attr gain @patching_rect 0 0 250 20
box s specimen
box t specimen
cord k 0 s 0
cord k 0 t 0

# 12.345: the digit 4 gives step 0.01 and two decimals (12.345 + 0.01
# lands on 12.36, a whole multiple of the step).
attr s gain 12.345
mouse k down 143 10
mouse k drag 143 9
get s gain
get t gain
textfield k
mouse k up 143 9
textfield k
# The integer part or the point: step 1.
attr s gain 12.345
mouse k down 115 10
mouse k drag 115 9
get s gain
mouse k up 115 9
attr s gain 12.345
mouse k down 130 10
mouse k drag 130 9
get s gain
mouse k up 130 9
# Right of the text: the last digit, step 0.000001.
attr s gain 12.345
mouse k down 240 10
mouse k drag 240 9
get s gain
textfield k
mouse k up 240 9

# 1000000, two places after the point: the spacing of single-precision
# numbers there is 0.0625, so the step rises from 0.01 to 0.1.
attr s gain 1000000
mouse k down 180 10
mouse k drag 180 9
get s gain
mouse k up 180 9

# Step 0.1 on 0.5: down by 1 gives 0.4; from 0 the step goes directly,
# 0 - 0.1 x 3; with the modifier bit 2 (step 1) 0.5 lands on -1.
attr s gain 0.5
mouse k down 132 10
mouse k drag 132 11
get s gain
attr s gain 0
mouse k drag 132 14
get s gain
attr s gain 0.5
mouse k drag 132 15 2
get s gain
mouse k up 132 15
# Halves away from zero: q = 2.5 gives 3, q = -2.5 gives -3.
attr s gain 3.5
mouse k down 115 10
mouse k drag 115 11
get s gain
attr s gain -1.5
mouse k drag 115 12
get s gain
mouse k up 115 12
# The step follows the value's size: 1e20 moves by 1e13.
attr s gain 1e20
mouse k down 115 10
mouse k drag 115 9
get s gain
mouse k up 115 9
# A value that grew to 1e20 while a drag of step 0.1 is under way is more
# than 2^53 steps: it is not rounded (and nothing converts out of range).
attr s gain 0.5
mouse k down 132 10
attr s gain 1e20
mouse k drag 132 9
get s gain
mouse k up 132 9
# Infinities stay.
attr s gain 1e999
mouse k down 115 10
mouse k drag 115 9
get s gain
mouse k up 115 9

# An integer has no point: step 1.
attr k attr level
attr s level 7
mouse k down 140 10
mouse k drag 140 8
get s level
get t level
mouse k up 140 8

# Elements: the clicked cell is edited; integers stay integers, floats
# floats; the whole value goes to every target.
attr k attr steps
attr s steps 1 2 3 4
attr k attr steps
mouse k down 200 10
mouse k drag 200 7
get s steps
get t steps
textfield k
mouse k up 200 7
attr k attr point
attr s point 0.5 1.5 2.5
attr k attr point
mouse k down 120 10
mouse k drag 120 9
get s point
textfield k
mouse k up 120 9
# A drag past the 32-bit range stops at its end.
attr k attr steps
attr s steps 2147483640 1
mouse k down 120 10
mouse k drag 120 -100
get s steps
mouse k up 120 -100
# A click beyond the value's cells, or in a cell of no width, picks no
# atom that the value holds: the drag changes nothing.
attr k text_width 250
mouse k down 251 10
mouse k drag 251 5
get s steps
mouse k up 251 5

# The number as the text field shows it when only a few characters fit (a
# box 155 wide leaves room for five): 3.141590 shows as 3.142, so a click
# right of it picks the third decimal; 123456.5 shows as 123 and three
# points, the integer 123456 as 1234: a click there steps by 1.
attr k patching_rect 0 0 155 20
attr k text_width 100
attr k attr gain
attr s gain 3.14159
mouse k down 154 10
mouse k drag 154 9
get s gain
textfield k
mouse k up 154 9
attr s gain 123456.5
mouse k down 154 10
mouse k drag 154 9
get s gain
mouse k up 154 9
attr k attr level
attr s level 123456
mouse k down 154 10
mouse k drag 154 9
get s level
mouse k up 154 9
