# exit 1
# Attribute arguments at creation, setters, clip filters, arrays, and
# attribute messages through the inlet.
box a testobj 2 @mode fast @gain 20 @values 4 5
get a mode
get a gain
get a values
attr a values 1 2 3 4 5 6
get a values
attr a flag 9
get a flag
send a 0 mode slow
get a mode
attr a nothing 1
get a nothing
box b testobj @colour red
