# A value of more atoms than one message can carry (33000 here, the limit
# is 32767) is never cut short: one error line, and nothing sent for it.
box src vormint @name lv
box r rovtane
probe pr
cord r 0 pr 0
sendtext src 0 dict_long_value.txt
send r 0 dictionary lv
# caskell sends through the host, which says the same.
box c caskell long : 0 short : 0
probe pcl
probe pcs
cord c 0 pcl 0
cord c 1 pcs 0
send c 0 dictionary lv
# tembrel's dictionary syntax would be a message of 33004 atoms after its
# selector (33005 in all); JSON text is one symbol and goes out (read back
# here by a vormint).
box t tembrel
probe pt
cord t 0 pt 0
send t 0 dictionary lv
box tj tembrel @mode json @compress 1
box back vormint @name lv_back
cord tj 0 back 0
cord back 0 c 0
send tj 0 dictionary lv
# quillop keeps a value it could not send, and strips the rest.
box q quillop long short
probe qpairs
cord q 0 c 0
cord q 1 qpairs 0
send q 0 dictionary lv
