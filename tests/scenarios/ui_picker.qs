# exit 1
# The colour picker: opening prints the colour it opens with (the proxy's
# own copy: the box passed the address of a local colour, gone since); pick
# calls the proxy's callback with a colour, opened or not; pickclose calls
# it with none.
box k uitest @onclick picker @color 0.1 0.2 0.3 0.4
mouse k down 1 1
pick k 1 0.5 0 1
pick k 0.25 0.75 1 0.5
get k color
pickclose k
# Without opening it first.
pick k 0 0 0 1
pickclose k
# Values outside 0..1 reach the callback as they are; the colour setter
# keeps each component within 0..1.
pick k 2 -1 0.5 1
get k color
# Opening from another box closes the first box's picker.
box j uitest @onclick picker
mouse k down 1 1
mouse j down 1 1
pick j 0 1 0 1
# A box freed while its picker is open leaves nothing behind.
free j
mouse k down 1 1
pickclose k
# Bad lines.
box s specimen
pick s 1 1 1 1
pickclose s
pick k 1 1 1
pick k 1 1 1 red
pickclose k 1
pick j 1 1 1 1
