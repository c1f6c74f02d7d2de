# hollet: collects key/value messages; bang sends the dictionary by name
# and empties it.
probe p
box h hollet hl
cord h 0 p 0
box show lumbrate
send h 0 a 1
send h 0 b 2 3
send h 0 bang
# Emptied once every receiver had it.
send show 0 dictionary hl
# A key's entry is replaced, not added to.
send h 0 a 1
send h 0 a 5
send h 0 bang
# Dictionary syntax: several keys in one message, with or without spaces
# around the colon.
send h 0 a: 1 b: 2
send h 0 c : 3
send h 0 bang
# A key alone is refused; "a:" alone reaches the parser (an empty value).
send h 0 a
send h 0 a:
send h 0 bang
# Words that are no dictionary syntax.
send h 0 a : { b : 1
# bang on an empty dictionary sends it all the same.
send h 0 bang
# "dictionary NAME" is a key/value message here.
send h 0 dictionary hl
send h 0 bang
# A nested dictionary is copied in: it outlives the parsed message.
send h 0 n : { x : 1 y : { z : 2 } } m : 1 { k : v } 3
send show 0 dictionary hl
send h 0 bang
# A symbol value with the host's quoting.
send h 0 s "two words"
send h 0 bang
