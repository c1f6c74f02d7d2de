# lumbrate: prints a named dictionary, one line per key, nested
# dictionaries below their key with four more spaces of indent. Every plain
# atom is followed by one space.
box src vormint @name lb
box l lumbrate
cord src 0 l 0
# An empty dictionary prints only the header.
send src 0 {}
send src 0 one : 1 many : 1 2.5 x "two words" none :
# Nested levels, and a value that is one nested dictionary: its key line
# comes before the nested lines, nothing after them.
send src 0 top : { mid : { low : 1 } m2 : 2 } after : 3
# Atoms around a nested dictionary: the key line is written before the
# nested lines, and again, complete, at the end.
send src 0 m : 1 { k : v } 3
# Two nested dictionaries in one value; an empty nested dictionary.
send src 0 two : { a : 1 } { b : 2 } empty : { }
# Percent signs print as they are.
send src 0 %s : 100% %d
# An unregistered name.
send l 0 dictionary lb_missing
# The deepest dictionary the host makes (256 levels) prints whole; one
# level more is refused by the host and nothing is printed.
sendtext src 0 dict_lumbrate_deep.txt
sendtext src 0 dict_lumbrate_too_deep.txt
