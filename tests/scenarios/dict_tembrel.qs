# tembrel: a named dictionary out as one serialized message, in dictionary
# syntax (default), as JSON text, or compressed.
box src vormint @name tb_src
box t tembrel
box tj tembrel @mode json
box tc tembrel @compress 1
box tjc tembrel @mode json @compress 1
probe p
probe pj
probe pc
probe pjc
cord t 0 p 0
cord tj 0 pj 0
cord tc 0 pc 0
cord tjc 0 pjc 0
cord src 0 t 0
cord src 0 tj 0
cord src 0 tc 0
cord src 0 tjc 0
send src 0 a : 1 b : 2.5 "hello world" c : { d : x } e : 1 2 3
# A second dictionary in a row reuses the kept atoms.
send src 0 one : 1
# An empty dictionary: nothing in dictionary syntax, compressed or not;
# "{}" as JSON.
send src 0 {}
# Any mode other than json (capitals included) is dictionary syntax.
attr tj mode JSON
send src 0 k : v
attr tj mode json
attr tjc compress 0
send src 0 k : v
# The same dictionary from one object, compress off and then on: JSON text
# first, then compressed text (a leading digit).
attr tjc compress 1
send tjc 0 dictionary tb_src
# Typed arguments change nothing.
box typed tembrel json 1
probe pt
cord typed 0 pt 0
send typed 0 dictionary tb_src
get typed mode
get typed compress
# An unregistered name.
send t 0 dictionary tb_missing
