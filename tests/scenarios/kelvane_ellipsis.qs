# A number never shows as another number: a text that does not fit its cell
# shows as much of it as fits followed by "…", or "…" alone (as much of it
# as the cell shows). The same for an enumeration's text, which ends before
# its triangle. A text that fits is drawn whole, as before.
box s specimen
box k kelvane @attr point
cord k 0 s 0
# Cells of (150 - 105) / 3 = 15: room for no digit.
attr s point 0.25 3 -1.5
trace k
# Cells of (300 - 105) / 3 = 65: 0.25 whole, the others cut.
attr k patching_rect 0 0 300 20
attr s point 0.25 123456.789 -0.000123
trace k
# Integers the same way.
attr s steps 7 123456789
attr k attr steps
trace k

# Enumerations, by index ("Center" in 36, then in 26) and by value (a value
# with characters of more than one byte, cut between characters).
attr s mode 1
box e kelvane @attr mode
cord e 0 s 0
trace e
attr e patching_rect 0 0 140 20
trace e
attr s shape "éàüßøéàüßø"
attr e attr shape
trace e
attr e patching_rect 0 0 400 20
trace e
