# exit 1
# Lines the user-interface commands refuse: each is reported with its
# number, nothing happens, and the script goes on.
box k uitest
box s specimen
mouse
mouse k
mouse k press 1 1
mouse k down
mouse k down 1
mouse k down x 1
mouse k down 1 2 3.5
mouse k down 1 2 3 4
mouse k up 1 2 3
mouse k move 1 2 3
mouse k double 1
mouse k leave 1 2
mouse s down 1 1
mouse nobody down 1 1
focus
focus s
focus nobody
focus k j
key s a
type s abc
textfield s
drawparams nobody
# After all that the box still works.
mouse k down 1 2 3
focus k
