# The type of every atom an edit writes. The inspected attribute is the
# specimen's "payload", which stores any atoms as they come, so `get` shows
# an integer as 3 and a float as 3. (the fixture's typed attributes would
# convert either into their own type and hide a mix-up).
box k kelvane @attr payload
box s specimen
cord k 0 s 0

# Checkbox: a click writes one long, 3 to 0 and 0 to 1.
attr k displaymode 8
attr s payload 3
mouse k down 110 10
mouse k up 110 10
get s payload
mouse k down 110 10
mouse k up 110 10
get s payload

# Single Number (int): up writes a float atom holding the integer (7 to
# 8.); a drag in the single number writes one float.
attr k displaymode 1
attr s payload 7
key k up
get s payload
attr s payload 7
mouse k down 120 10
mouse k drag 120 9
mouse k up 120 9
get s payload

# Multi Number (int), three elements: down on element 1 of 1 2 3 writes
# 1 1. 3 (the element as a float holding the integer, the others as read);
# a drag writes a long into the clicked element (1); enter writes an
# integer into the element.
attr s payload 1 2 3
attr k displaymode 3
key k tab
key k tab
key k down
get s payload
attr s payload 1 2 3
mouse k down 125 10
mouse k drag 125 9
mouse k up 125 9
get s payload
attr s payload 1 2 3
key k 7
key k return
get s payload

# Multi Number (float): a drag writes a float into the element; enter
# writes a float into the element, also for a typed integer.
attr k displaymode 4
attr s payload 1 2 3
mouse k down 125 10
mouse k drag 125 9
mouse k up 125 9
get s payload
attr s payload 1.5 2 3
key k 2
type k .5
key k return
get s payload
key k 7
key k return
get s payload

# Enumeration by index: the choice is written as one long. (The style is
# the attribute's own, so the payload is made an enumeration last: the
# change holds for every specimen.)
attr k displaymode 0
attrattr s payload style enumindex
attrattr s payload enumvals Left Center Right
attr k attr payload
attr s payload 0
menu 2
mouse k down 120 10
get s payload
# By value: the chosen enumvals atom itself, an integer as an integer and a
# float as a float.
attrattr s payload style enum
attrattr s payload enumvals 1 2.5 foo
attr k attr payload
menu 0
mouse k down 120 10
get s payload
menu 1
mouse k down 120 10
get s payload
