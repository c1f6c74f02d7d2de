# Messages through cords and inlets, outlet order, fan-out, conversions and
# the "anything" fallback, on the test plug-in.
box t testobj 3
probe left
probe mid
probe right
probe second
cord t 0 left 0
cord t 1 mid 0
cord t 2 right 0
# Fan-out: cords from one outlet fire in the order they were made.
cord t 0 second 0
send t 0 5
send t 2 7
send t 0 2.5
send t 0 bang
send t 1 1 2 3
send t 0 hello world 1 2.5 "two words"
# The float handler multiplies by the gain attribute.
attr t gain 2
send t 0 1.5
# Private handlers are the host's own: a message by that name goes to "anything".
send t 0 hidden
uncord t 0 second 0
send t 0 9
