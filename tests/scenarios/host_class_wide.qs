# An attribute-attribute belongs to the class: when it changes, the objects
# attached to each object of the class hear of it ("attr_display_modified"),
# target by target in the order the targets were made. A target no one
# watches any more, and one that was freed, tell no one.
box a testobj
box b testobj
box c testobj
box unwatched testobj
send a 0 register ta
send b 0 register tb
send c 0 register tc
box wc testobj
box wa testobj
box wb testobj
send wc 0 watch tc
send wa 0 watch ta
send wb 0 watch tb
attrattr b gain label Loudness
send wb 0 unwatch tb
free a
attrattr c gain label Level
# The colour picker answers the box's newest colour proxy: each box its own.
box u uitest
box v uitest
pick v 1 0 0 1
pick u 0 1 0 1
free v
pick u 0 0 1 1
