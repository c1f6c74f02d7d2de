# exit 1
# The frame shared by the dictionary objects: the prototype made from typed
# arguments, and the name attribute over an owned dictionary.
probe p
# No typed argument: one key, foo, holding bar.
box none brenlow @name frame_none
get none keys
cord none 0 p 0
send none 0 bang
# A leading word that is no key is passed over.
box skip caskell x a : 1
get skip keys
# Key-colon from the start, or a single argument, is taken whole.
box spaced caskell a : 1
get spaced keys
box joined caskell a: 1
get joined keys
box single caskell a:
get single keys
# Words that are no dictionary syntax make no object.
box bad brenlow a b c
box bad2 caskell a : { b : 1
# A name given at creation is used as it stands.
box named brenlow k : 1 @name frame_named
get named name
cord named 0 p 0
send named 0 bang
# Renaming keeps the contents and ends the old name (brenlow, vormint).
attr named name frame_renamed
send named 0 bang
box reader caskell k : 0
probe rp
cord reader 0 rp 0
send reader 0 dictionary frame_named
send reader 0 dictionary frame_renamed
# Setting the name it already has changes nothing.
attr named name frame_renamed
send named 0 bang
# A name that holds no symbol asks the host for a unique one: the old name
# is gone.
attr named name 5
get named name
send reader 0 dictionary frame_renamed
# vormint: the first symbol argument names the dictionary; "@name" wins.
box v1 vormint frame_v1
get v1 name
box v2 vormint frame_ignored @name frame_v2
get v2 name
cord v2 0 p 0
send v2 0 k : 1
attr v2 name frame_v2b
send reader 0 dictionary frame_v2b
# hollet starts an empty dictionary under a new name, and keeps its
# entries when the name stays the same.
box h hollet frame_h
cord h 0 p 0
send h 0 a 1
attr h name frame_h
send h 0 bang
send h 0 a 1
attr h name frame_h2
send h 0 bang
# A name given at creation, as attribute argument or (vormint, hollet) as
# first typed argument, draws no unique name: the only one drawn so far went
# to the name set to 5 above, so this nestoby's two are the host's second
# and third.
box nb nestoby
cord nb 0 p 0
send nb 0 bang
