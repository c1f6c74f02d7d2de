# A new kelvane box: its defaults, the clip filters of "text_width" and
# "rounded", "displaymode" and its ignored values, "attrfilter" capacity.
box k kelvane
get k patching_rect
get k attr
get k attrfilter
get k text_width
get k rounded
get k orientation
get k displaymode
get k lock
get k showcaption
get k textcolor
get k bgcolor2
textfield k

# text_width has a lower limit only; rounded stays within 0..20.
attr k text_width 5
get k text_width
attr k text_width 1000
get k text_width
attr k rounded -3
get k rounded
attr k rounded 25
get k rounded
attr k rounded 8

# displaymode stores 0..8 and ignores every other value.
attr k displaymode 4
get k displaymode
attr k displaymode 9
get k displaymode
attr k displaymode -1
get k displaymode
attr k displaymode 8
get k displaymode

# attrfilter keeps the first 64 names of 70.
attr k attrfilter a01 a02 a03 a04 a05 a06 a07 a08 a09 a10 a11 a12 a13 a14 a15 a16 a17 a18 a19 a20 a21 a22 a23 a24 a25 a26 a27 a28 a29 a30 a31 a32 a33 a34 a35 a36 a37 a38 a39 a40 a41 a42 a43 a44 a45 a46 a47 a48 a49 a50 a51 a52 a53 a54 a55 a56 a57 a58 a59 a60 a61 a62 a63 a64 a65 a66 a67 a68 a69 a70
get k attrfilter
