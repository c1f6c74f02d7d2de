# hello.qs: build a dictionary from two inlets, then write it as JSON.
box person brenlow name : nobody age : 0 @name person
probe out
cord person 0 out 0
send person 1 36
send person 0 Ada
box json tembrel @mode json
probe as_json
cord json 0 as_json 0
send json 0 dictionary person
