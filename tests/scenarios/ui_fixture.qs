# exit 1
# The inspector fixture "specimen": one attribute of each kind, every value
# zero or empty at first ("title" untitled); messages that are no
# attribute's are ignored.
box s specimen
get s level
get s gain
get s title
get s ratio
get s small
get s payload
get s enabled
get s tint
get s shape
get s mode
get s point
get s steps
get s words
get s secret
get s hidden
get s readonly
get s dimmed
get s uionly
get s marked
send s 0 bang
send s 1 7
send s 0 whatever 1 2
send s 1 level 4
get s level
attr s ratio 0.1
get s ratio
attr s payload 1 2.5 three
get s payload
attr s steps 1 2 3
get s steps
attr s words a b c
get s words
attr s tint 1 0.5 0 1
get s tint
attr s shape square
get s shape
# A user-interface box hears of the attribute changes of the objects its
# outlet feeds: the value notification, and the display notification when
# an attribute-attribute (here the dim flag) changes at run time. Every
# specimen shows that change: the attribute belongs to the class.
box k uitest
box t specimen
cord k 0 s 0
attr s level 9
send s 1 gain 2.5
attrattr t dimmed dim 0
attrattr s dimmed dim 1
attr t level 1
uncord k 0 s 0
attr s level 10
cord k 0 t 1
free t
attrattr s level nosuchthing
attrattr s nothing dim 1
attrattr s
