# exit 1
# Registration, attachment and notification; freeing a box ends its cords
# and attachments; queue elements run between lines; constructors that give
# no object.
box a testobj
box b testobj
send a 0 register alpha
send b 0 watch alpha
attr a mode changed
send a 0 defer
send a 0 complain
box gone testfail
send gone 0 1
probe p
cord a 0 p 0
free a
send b 0 bang
free p
