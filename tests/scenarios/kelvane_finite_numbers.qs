# "text_width" and "rounded" are clipped, and take only finite numbers: a
# symbol, a NaN or an infinity the clip leaves as it is keeps the value as
# it was, with one console line. Numbers are clipped as before.
box k kelvane
attr k text_width foo
get k text_width
attr k text_width nan
get k text_width
attr k text_width 1e999
get k text_width
attr k text_width "120"
get k text_width
attr k rounded nan
get k rounded
attr k rounded bar
get k rounded
# The clip brings these into range.
attr k rounded 1e999
get k rounded
attr k rounded -1e999
get k rounded
attr k text_width 5
get k text_width
attr k text_width 60
get k text_width
attr k rounded 4.5
get k rounded
# What is saved is what the box holds, and reads back as it.
attr k rounded nan
save k finite.json
restore r finite.json
get r rounded
get r text_width
