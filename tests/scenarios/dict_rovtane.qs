# rovtane: one message per entry, in key order; a value that is one nested
# dictionary goes out as "KEY dictionary NAME".
probe p
box src vormint @name rv
box r rovtane
cord r 0 p 0
cord src 0 r 0
# An empty dictionary sends nothing; an empty value sends the key alone.
send src 0 {}
send src 0 a : 1 b : 2 3 c : x e :
# Nested dictionaries among other atoms go out as they are.
send src 0 m : 1 { k : v } 3
uncord src 0 r 0
# A nested dictionary without a name is registered under a unique one while
# its message is handled. Here a hollet collects "n dictionary NAME", and
# the entry "bang" makes it send, so that a caskell looks the name up
# during the walk; after the walk the name leads nowhere.
box h hollet rv_h
box hn caskell n : 0
box look caskell x : 0
probe pl
cord r 0 h 0
cord h 0 hn 0
cord hn 0 look 0
cord look 0 pl 0
send src 0 n : { x : 1 } bang :
send r 0 dictionary rv
send look 0 bang
uncord r 0 h 0
# Two nested dictionaries without names: both are registered while their
# messages are handled (the caskell after the hollet finds both and the
# probes show their contents), and both names lead nowhere after the walk.
box h2 hollet rv_h2
box hn2 caskell n : 0 o : 0
box lookn caskell x : 0
box looko caskell y : 0
probe pn
probe po2
cord r 0 h2 0
cord h2 0 hn2 0
cord hn2 0 pn 0
cord hn2 1 po2 0
cord hn2 0 lookn 0
cord hn2 1 looko 0
send src 0 n : { x : 1 } o : { y : 2 } bang :
send r 0 dictionary rv
send lookn 0 bang
send looko 0 bang
uncord r 0 h2 0
# A nested dictionary that has a name already keeps it, and its
# registration outlives the walk. caskell registers the nested dictionary n
# while it sends it; inside that send, rovtane walks the outer dictionary.
box outer caskell n : 0
box go caskell go : 0
probe during
cord outer 0 go 0
cord outer 0 during 0
cord go 0 r 0
send src 0 n : { go : dictionary rv }
send outer 0 dictionary rv
uncord go 0 r 0
# A receiver may change the dictionary during the walk. The hollet that
# owns the walked dictionary replaces n (so the nested dictionary that
# rovtane registered leaves its parent) and z.
box own hollet rv_own
probe po
cord own 0 po 0
cord r 0 own 0
send own 0 n : { x : 1 } z : 1
send r 0 dictionary rv_own
send own 0 bang
uncord r 0 own 0
# A key deleted by a receiver before the walk reaches it is passed over:
# "dictionary rv_cut" makes a quillop strip z.
box cut vormint @name rv_cut
box strip quillop z
cord r 0 strip 0
send cut 0 dictionary : rv_cut z : 1
send r 0 dictionary rv_cut
# An unregistered name.
send r 0 dictionary rv_missing
