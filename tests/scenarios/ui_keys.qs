# exit 1
# Keys: "key" while the box is not edited, "keyfilter" while it is; a key
# let through edits the field's text. Return and tab commit an edit with
# "enter", escape cancels it.
box k uitest
key k a
textfield k
# The box lets every other key through to the field.
key k b
key k backspace
key k delete
key k up
key k down
key k .
key k 5
key k é
textfield k
key k return
get k value
# Escape: the box puts its value back and the edit is not committed.
type k ".5x"
key k escape
textfield k
get k value
# Quotes keep blanks; tab ends the edit by itself (the field does not
# want tabs) and commits it.
type k "a b"
key k tab
get k value
# Named keys the box gets outside an edit; a key it does not take starts
# nothing.
key k escape
key k tab
key k up
# An edit the box starts itself on a click.
attr k onclick edit
mouse k down 60 10
key k z
key k return
# A field editable on click starts an edit after "mousedown", inside its
# margins only; a click on another box commits the edit under way.
attr k onclick none
attr k clickedit 1
box j uitest
mouse k down 5 10
mouse k down 20 10
textfield k
key k !
mouse j down 5 5
get k value
# A field that is not editable takes no edit.
send k 0 editable 0
mouse k down 20 10
key k q
# Bad lines.
key k
key k F1
key k ab
key nobody a
type k two words
type k
