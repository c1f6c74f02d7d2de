# The faces of the attribute inspector, rendered to PNG (at twice the size)
# in build/demo: one box per display style, in both orientations, and the
# hatch that shows when the inspected objects disagree. Run it with:
#   quarn run demo/kelvane_faces.qs
# Every inspected object here is a kelvane box itself (a shipped plug-in):
# its attributes give one of each kind.
box subject kelvane @attr lock @text_width 80 @align 1 @attrfilter lock rounded
box other kelvane @attr lock @text_width 120
attr other rounded 4
attr other bgcolor 0.8 0.9 1 1
attr other attrfilter rounded

# Horizontal, one box per style.
box none kelvane
paint none kelvane_none.png 2
box text kelvane @attr attrfilter
cord text 0 subject 0
paint text kelvane_text.png 2
box symbol kelvane @attr attr
cord symbol 0 subject 0
paint symbol kelvane_symbol.png 2
box checkbox kelvane @attr lock
cord checkbox 0 other 0
attr other lock 1
paint checkbox kelvane_checkbox.png 2
box colour kelvane @attr bgcolor
cord colour 0 other 0
paint colour kelvane_colour.png 2
box enum kelvane @attr align @attr_display 1
cord enum 0 subject 0
paint enum kelvane_enum.png 2
box int kelvane @attr orientation @displaymode 1
cord int 0 subject 0
paint int kelvane_int.png 2
box float kelvane @attr rounded
cord float 0 subject 0
paint float kelvane_float.png 2
box multi kelvane @attr textcolor @displaymode 4 @patching_rect 0 0 260 20
cord multi 0 other 0
attr other textcolor 0.1 0.2 0.3 1
paint multi kelvane_multi.png 2

# Vertical, one box per style.
box vtext kelvane @attr attrfilter @orientation 1
cord vtext 0 subject 0
paint vtext kelvane_vertical_text.png 2
box vcheckbox kelvane @attr lock @orientation 1
cord vcheckbox 0 other 0
paint vcheckbox kelvane_vertical_checkbox.png 2
box vcolour kelvane @attr bgcolor @orientation 1
cord vcolour 0 other 0
paint vcolour kelvane_vertical_colour.png 2
box venum kelvane @attr align @orientation 1
cord venum 0 subject 0
paint venum kelvane_vertical_enum.png 2
box vfloat kelvane @attr rounded @orientation 1
cord vfloat 0 subject 0
paint vfloat kelvane_vertical_float.png 2
box vmulti kelvane @attr textcolor @displaymode 4 @orientation 1 @patching_rect 0 0 260 40
cord vmulti 0 other 0
paint vmulti kelvane_vertical_multi.png 2

# Two inspected boxes whose values differ: the hatch over the value.
box hatch kelvane @attr rounded
cord hatch 0 subject 0
cord hatch 0 other 0
paint hatch kelvane_hatch.png 2
box vhatch kelvane @attr bgcolor @orientation 1
cord vhatch 0 subject 0
cord vhatch 0 other 0
paint vhatch kelvane_vertical_hatch.png 2
textfield hatch
textfield float
