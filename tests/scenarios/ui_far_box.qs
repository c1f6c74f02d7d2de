# A box placed or sized beyond the range of a 32-bit integer: the screen
# place of a popup and the size of an image convert without overflow (held
# to the int32 range), in the test plug-in as in the host.
box u uitest @onclick menu
attr u patching_rect 0 3e9 150 20
mouse u down 10 10
attr u patching_rect -3e9 0 150 20
mouse u down 10 10
attr u patching_rect 0 0 3e9 20
trace u
