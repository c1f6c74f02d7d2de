# exit 1
# A freed box leaves nothing behind: its text field, its edit under way,
# the focus, its caption, its open picker and its queued paint go with it,
# and a later line naming it is a diagnostic.
box k uitest @onclick picker
box j uitest
focus k
mouse k down 1 1
key k a
attr k onclick caption
mouse k move 1 1
free k
# The edit, the focus and the picker went with k: j takes them afresh.
focus j
key j b
key j return
mouse k down 1 1
key k a
focus k
pick k 1 1 1 1
textfield k
# A box that frees itself in its own handler: the host touches it no more.
attr j onclick free
attr j clickedit 1
mouse j down 20 10
box i uitest
key i a
key i ~
key i b
type i "x~y"
