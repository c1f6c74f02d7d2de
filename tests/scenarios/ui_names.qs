# A box's transcript lines name it by the ID that the script bound to it,
# found from the box itself: an ID bound again after a free names its new
# box; a box that went by its own hand leaves its ID to no later box (even
# one made where it lay); a box made from saved state is named by its ID.
box a uitest
key a x
key a return
free a
box a uitest
key a y
key a return
# b frees itself when "~" is typed into its field.
box b uitest
key b c
key b ~
box c uitest
key c d
key c return
save c saved_names.json
restore r saved_names.json
key r z
key r escape
# The edit under way when the script ends goes with its box.
key c e
