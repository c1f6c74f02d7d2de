# Right-to-left and mixed texts that do not fit their room show their
# longest logical start that does (the first characters read, wherever the
# line puts them), as left-to-right texts do: the label shows it, and a menu
# text shows it followed by "…".
box sp specimen
attrattr sp level label "שלום עולם ארוך מאוד מאוד"
box k kelvane @attr level @attr_display 1
cord k 0 sp 0
trace k
box e kelvane @attr shape
cord e 0 sp 0
attr sp shape "שלום עולם"
trace e
attr sp shape "مرحبا بالعالم"
trace e
attr sp shape "של abcdefgh"
trace e
attr sp shape "שלום abc def"
attr e patching_rect 0 0 180 20
trace e
# Vertical: the room is the box's width.
attr e orientation 1
attr e patching_rect 0 0 60 40
trace e
