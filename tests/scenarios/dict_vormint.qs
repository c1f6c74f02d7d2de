# vormint: reads a serialized dictionary back into its own named dictionary
# and sends that by name.
probe p
box v vormint @name vm
cord v 0 p 0
# Dictionary syntax as a message, and as one symbol of text.
send v 0 a : 1 b : 2
send v 0 "a : 1 b : 2"
# JSON text: an object gives its entries; an array or broken JSON gives
# nothing, and the contents stay.
send v 0 "{\"x\": [1, 2.5, \"s\"], \"y\": {\"z\": null}}"
send v 0 "[1, 2, 3]"
send v 0 "{\"x\": "
box show tembrel
probe ps
cord show 0 ps 0
send show 0 dictionary vm
# A selector that begins with "{" is read alone; its arguments play no part.
send v 0 "{\"a\": 1}" b : 2
# A leading digit that is no compressed text is read as written.
send v 0 3d : 1
# Bytes above 127 are never taken for compressed text.
send v 0 é : 1
# "dictionary NAME" is no look-up here: it is no dictionary syntax either.
send v 0 dictionary vm
# Every form tembrel writes, compressed or not, reads back the same.
box src vormint @name vm_src
box t tembrel
box tj tembrel @mode json
box tc tembrel @compress 1
box tjc tembrel @mode json @compress 1
cord src 0 t 0
cord src 0 tj 0
cord src 0 tc 0
cord src 0 tjc 0
cord t 0 v 0
cord tj 0 v 0
cord tc 0 v 0
cord tjc 0 v 0
send src 0 a : 1 b : 2.5 "hello world" c : { d : x } e : 1 2 3
