# exit 1
# Popup menus: each popup prints its place and entries, then the answer
# queued for it; with nothing queued it is dismissed. The screen place is
# canvas point (0, 0) at (200, 100) plus the box's place and the mouse's.
box k uitest @onclick menu @patching_rect 10 20 150 20
menu 1
mouse k down 30 5
mouse k down 30.7 5.2
menu dismiss
menu 2
mouse k down 0 0
mouse k down 0 0
# An answer outside the entries is given as it is.
menu 7
mouse k down 1 2
# No entries: the popup still takes the answer queued (the box finds it out
# of range), and the next popup, with nothing queued, is dismissed.
attr k entries
menu 5
mouse k down 1 2
free k
box j uitest @onclick menu @entries "one entry"
mouse j down 0 0
# Bad lines.
menu
menu first
menu 1.5
menu 1 2
