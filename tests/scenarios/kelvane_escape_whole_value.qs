# Escape puts back the whole value text, however long, and nothing the
# user did not type is ever written: a value of 327 bytes (eight words of
# 40 characters), an edit started by a click, a key typed and escape; a
# second click and return then write the value exactly as it was.
box s specimen
box k kelvane @attr payload
cord k 0 s 0
attr s payload word1-abcdefghijklmnopqrstuvwxyz01234567 word2-abcdefghijklmnopqrstuvwxyz01234567 word3-abcdefghijklmnopqrstuvwxyz01234567 word4-abcdefghijklmnopqrstuvwxyz01234567 word5-abcdefghijklmnopqrstuvwxyz01234567 word6-abcdefghijklmnopqrstuvwxyz01234567 word7-abcdefghijklmnopqrstuvwxyz01234567 word8-abcdefghijklmnopqrstuvwxyz01234567
mouse k down 120 10
key k x
key k escape
textfield k
mouse k down 120 10
key k return
get s payload

# The same through a typed character, which starts an edit of its own.
key k y
key k escape
textfield k
mouse k down 120 10
key k tab
get s payload
