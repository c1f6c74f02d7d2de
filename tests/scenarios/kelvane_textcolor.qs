# "textcolor" is the colour of the label and of the value text: setting it
# reaches the text field at once, with no later style resolution needed.
box s specimen
box k kelvane @attr title
cord k 0 s 0
textfield k
attr k textcolor 1 0 0 1
textfield k
trace k
# A dim attribute in the Automatic mode shows the value text at half alpha,
# in the new colour as well.
attr k attr dimmed
textfield k
attr k textcolor 0 0 1 1
textfield k
# Given at creation, it is the text field's colour from the start.
box n kelvane @textcolor 0 0.5 0 1
textfield n
