# The caption: shown when the box asks (the host then asks it
# "getcaptioninfo" and prints the text and the four numbers), hidden when it
# asks again; hiding a caption that is not shown prints nothing.
box k uitest @onclick caption @value "the value"
mouse k move 3 4
mouse k move 30 4
mouse k leave
mouse k leave
# A click shows it too; freeing the box hides nothing more.
mouse k down 3 4
free k
