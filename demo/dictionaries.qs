# A tour of the dictionary objects. Run it with:  quarn run demo/dictionaries.qs
# Dictionaries travel between boxes by name, as "dictionary NAME".

# --- Build: brenlow stores one value per inlet under that inlet's key.
box build brenlow name : nobody age : 0 city : nowhere @name person
probe built
cord build 0 built 0
# The right inlets only store; the left inlet stores and sends.
send build 1 41
send build 2 Lisbon
send build 0 Ada
# Make every inlet send from now on.
attr build triggers -1
send build 1 42

# --- Collect: hollet gathers key/value messages; bang sends and empties.
box collect hollet extras
probe collected
cord collect 0 collected 0
send collect 0 languages ada lisp
send collect 0 pets : { cat : 1 dog : 0 }
send collect 0 bang

# --- Pick values out: caskell, one outlet per key (right to left).
box pick caskell name : 0 age : 0
probe picked_name
probe picked_age
cord pick 0 picked_name 0
cord pick 1 picked_age 0
cord build 0 pick 0
send build 0 bang
uncord build 0 pick 0

# --- Slice: fennock splits off the listed keys; both halves live only
# while their messages are handled.
box slice fennock @keys name
probe slice_keys
probe slice_rest
cord slice 0 slice_keys 0
cord slice 1 slice_rest 0
send slice 0 dictionary person

# --- Join: nestoby adds the left dictionary's new keys to a copy of the
# right one (the right value wins).
box join nestoby
probe joined
cord join 0 joined 0
send join 1 dictionary person
box more vormint @name more
send more 0 age : 99 hobby : { game : chess level : 3 }
send join 0 dictionary more

# --- Serialize and back: tembrel writes dictionary syntax, JSON text or
# compressed text; vormint reads any of them.
box syntax tembrel
box json tembrel @mode json
box packed tembrel @mode json @compress 1
probe as_syntax
probe as_json
cord syntax 0 as_syntax 0
cord json 0 as_json 0
send syntax 0 dictionary person
send json 0 dictionary person
box restore vormint @name restored
probe restored_probe
cord restore 0 restored_probe 0
cord packed 0 restore 0
send packed 0 dictionary person

# --- Strip: quillop deletes keys from the dictionary itself.
box strip quillop city
probe stripped
probe stripped_pairs
cord strip 0 stripped 0
cord strip 1 stripped_pairs 0
send strip 0 dictionary restored

# --- Iterate: rovtane sends one message per entry; a nested dictionary
# goes out by name.
box walk rovtane
probe entry
cord walk 0 entry 0
send walk 0 dictionary person
send walk 0 dictionary more

# --- Print: lumbrate writes the dictionary to the console.
box show lumbrate
send collect 0 pets : { cat : 1 dog : 0 } toys : ball { colour : red }
send show 0 dictionary person
cord collect 0 show 0
send collect 0 bang
