# Mouse events on a user-interface box: positions against movements, the
# modifier mask, double clicks, leaving, and the cursor printed only when
# its code changes.
box k uitest @onclick drag
# A press asks for movements: each drag reports the movement since the
# previous press or drag.
mouse k down 10 10
mouse k drag 12 13 2
mouse k drag 15 11
mouse k drag 15.5 11
mouse k up 15.5 11
# Without the request, drags report positions.
attr k onclick none
mouse k down 4 4
mouse k drag 5 6 8
mouse k drag -3 30
mouse k up -3 30
# A double click sends "mousedoubleclick" only.
mouse k double 5 6
# Moving over the swatch sets the cursor to the box's choice, elsewhere to
# the arrow; the host prints the code only when it changes.
mouse k move 3 4
mouse k move 5 5
mouse k move 40 4
mouse k move 41 4
attr k onclick cursor
attr k cursor 8
mouse k down 50 5
mouse k down 50 5
mouse k leave
mouse k leave
