# The attribute inspector, as a user handles it. Run it with:
#   quarn run demo/kelvane.qs
# A kelvane box inspects one attribute of every object its outlet is corded
# to: it shows the first one's value (`textfield` prints its text field as
# the user sees it) and writes every change into all of them. The patch's
# view shows canvas point (0, 0) at screen point (200, 100). Faces are
# written as PNG files (twice the size) to the current folder.

# --- Two serializers under one inspector.
box ser1 tembrel @mode json
box ser2 tembrel @mode json
box inspector kelvane
cord inspector 0 ser1 0
cord inspector 0 ser2 0
paint inspector kelvane_session_0_new.png 2

# 1. Choose from the menu: a click on the label offers the attributes both
#    serializers share; the first entry, Compress, is a checkbox.
menu 0
mouse inspector down 50 10
mouse inspector up 50 10
get ser1 compress
get ser2 compress
paint inspector kelvane_session_1_menu.png 2

# 2. Toggle the checkbox: both serializers now compress.
mouse inspector down 110 10
mouse inspector up 110 10
get ser1 compress
get ser2 compress
paint inspector kelvane_session_2_checkbox.png 2

# 3. Type a value: choose Mode, type "text" and return.
menu 1
mouse inspector down 50 10
mouse inspector up 50 10
textfield inspector
type inspector text
key inspector return
get ser1 mode
get ser2 mode
textfield inspector
paint inspector kelvane_session_3_typed.png 2

# 4. Drag a number: another inspector shows the first one's corner radius;
#    a press on the integer part and a drag of 6 pixels upwards adds 6.
box radius kelvane @attr rounded
cord radius 0 inspector 0
textfield radius
mouse radius down 115 10
mouse radius drag 115 4
mouse radius up 115 4
get inspector rounded
textfield radius
paint radius kelvane_session_4_dragged.png 2

# 5. Pick a colour: a third inspector shows the first one's background as a
#    swatch; a click opens the picker, the picked colour is written, the
#    picker closes.
box colour kelvane @attr bgcolor
cord colour 0 inspector 0
mouse colour down 120 10
mouse colour up 120 10
pick colour 1. 0.9 0.6 1.
pickclose colour
get inspector bgcolor
paint colour kelvane_session_5_colour.png 2
paint inspector kelvane_session_5_inspector.png 2

# --- A dictionary builder's "triggers" (the inlets that send), in two
#     builders at once: a list typed into the inspector goes to both.
box build1 brenlow a : 1 b : 2 c : 3
box build2 brenlow x : 0 y : 0 z : 0
box triggers kelvane @attr triggers @displaymode 5
cord triggers 0 build1 0
cord triggers 0 build2 0
textfield triggers
key triggers 1
type triggers " 2"
key triggers return
get build1 triggers
get build2 triggers
textfield triggers
paint triggers kelvane_session_6_list.png 2
