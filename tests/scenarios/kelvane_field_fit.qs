# A text field whose text does not fit its room. At rest it shows its
# longest start that fits followed by "…" (or "…" alone), cut between whole
# clusters, right to left included, so that a number never shows as another
# number. Typed into with autoscroll on (as number fields are), it moves
# left by whole characters so that the typed end shows, and back as the
# text shrinks; once the edit ends it shows its start again. A text field
# (autoscroll off) shows an edit from its start. `textfield` prints what
# shows whenever it differs from the text.
box sp specimen
attr sp level 1234567890
box k kelvane @attr level
cord k 0 sp 0
textfield k
attr sp level 123
textfield k
attr sp level 1234567890
focus k
key k 1
type k 2345
textfield k
type k 67890123456789
textfield k
key k backspace
key k backspace
key k backspace
key k backspace
key k backspace
textfield k
key k escape
textfield k
key k 9
type k 87654321
key k return
textfield k
# A room narrower than one digit and "…": "…" alone.
attr k text_width 125
textfield k
# Texts the same way: right to left, and never inside a cluster (a flag is
# two characters).
box t kelvane @attr title @patching_rect 0 0 158 20
cord t 0 sp 0
attr sp title "שלום עולם ארוך"
textfield t
attr sp title "مرحبا بالعالم"
textfield t
attr sp title "🇫🇷🇫🇷🇫🇷"
textfield t
attr sp title ab
textfield t
focus t
type t "bcdefghijkl"
textfield t
key t return
textfield t
