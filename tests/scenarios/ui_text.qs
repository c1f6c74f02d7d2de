# Fonts, text layout and the host's text helpers, as a box sees them. The
# default box font is DejaVu Sans at 12 pixels: "M" measures 13.97 high,
# which makes a line 20 high.
box k uitest
send k 0 measure M
send k 0 measure hello
send k 0 measure ""
send k 0 measure "é ü"
# A layout for measuring places only the whole characters that fit its
# width; beyond them there is no character and no box.
send k 0 layout "3.141590" 100
send k 0 layout "3.141590" 30
send k 0 layout "3.141590" 2
send k 0 layout "ééé" 15
attr k fontface 1
send k 0 measure M
attr k fontface 2
attr k fontsize 20
send k 0 measure M
# Symbols sorted by the bytes of their texts.
send k 0 sort pear Apple apple "10" "9" é e
# Texts cut to a byte count end at a character boundary: never half a
# character (é and ü are two bytes each, € three).
send k 0 cut abcdef 4
send k 0 cut aééé 4
send k 0 cut aééé 5
send k 0 cut €€ 3
send k 0 cut €€ 5
send k 0 cut €€ 6
send k 0 cut €€ 7
# The classes of doubles: normal, the infinities, a NaN.
send k 0 fpclass 1.5
send k 0 fpclass 0
# Every call takes a NULL context, surface, font, layout, box or field and
# does nothing; images of no size or absurd sizes are refused.
send k 0 nulls
