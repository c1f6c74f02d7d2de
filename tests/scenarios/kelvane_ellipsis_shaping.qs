# A text cut to fit shows the most characters that fit followed by "…",
# however shaping places them: kerned capitals (a shorter text keeps no kern
# across its cut, so it ends further right than the whole text's characters
# say), ligatures split by the cut, letters of both writing directions (whose
# characters do not lie in their order).
box s specimen
attr s shape AVAVAVAVAVAVAWAVAVA
box e kelvane @attr shape @patching_rect 0 0 140 20
cord e 0 s 0
trace e
attr e patching_rect 0 0 200 20
trace e
attr s shape "ﬁﬂﬃffiffl"
attr e patching_rect 0 0 152 20
trace e
attr e patching_rect 0 0 160 20
trace e
attr s shape "abc שלום עולם"
attr e patching_rect 0 0 152 20
trace e
attr s shape "שלום abc def"
attr e patching_rect 0 0 180 20
trace e
attr e patching_rect 0 0 192 20
trace e
