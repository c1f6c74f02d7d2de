# exit 1
# Saved state. A new box gets the dictionary a patcher makes for a new box:
# every attribute's default in declaration order (a colour that follows a
# host colour gets that colour: "bgcolor" follows control_text_bg), then
# the script's @ arguments. The box applies it through the setters.
box k uitest @value typed @color 1 0 0 1 @nothing 3
get k patching_rect
get k presentation_rect
get k fontname
get k fontsize
get k onclick
get k entries
get k color
get k bgcolor
get k value
get k cursor
textfield k
# save writes every attribute marked "save" and the box attributes, with
# the class (data/ui_state.json holds what this line writes: the test
# ui.saved_state_file compares them).
attr k patching_rect 30 40 200 20
save k state.json
# restore makes a box from such a file as the host opens a saved patch (a
# file the script wrote is read back from where it was written):
# the class's defaults with the saved entries on top (an attribute the file
# lacks gets its default, as "cursor" and "bgcolor" do here; "cursor" is
# not saved).
restore r state.json
get r patching_rect
get r color
get r value
get r cursor
textfield r
restore bare data/ui_state_bare.json
get bare patching_rect
get bare value
get bare bgcolor
# Bad lines.
restore r state.json
restore x data/ui_state_not_json.json
restore x data/ui_state_no_class.json
restore x data/ui_state_unknown_class.json
restore x data/ui_state_plain_class.json
restore x data/no_such_file.json
get x value
box s specimen
save s state2.json
save k
save nobody state3.json
save k /no/such/folder/state.json
