# exit 1
# Bad lines of the signal commands, and a loop of signal cords.
box f sorvel~ 64
box i isorvel~ 64
probe p
signal f 2 data/ramp8.f64
signal f 0 data/missing.f64
signal f 0 data/odd_length.f64
signal f 0
signal p 0 data/ramp8.f64
signal nobody 0 data/ramp8.f64
record f 3 out.f64
record p 0 out.f64
record f
dsp
dsp -1
dsp 64 48
dsp 64 8192
dsp 64 64 fast
dsp 64 64 0
dsp 1 2 3 4
# A cord from the inverse back into the forward closes a loop: the cord made
# into the object made first is cut, for this run.
cord f 0 i 0
cord i 0 f 0
dsp 64
uncord i 0 f 0
dsp 64
# A recording that cannot be written is reported once the run is over.
record i 0 no_such_folder/out.f64
dsp 64
# SAMPLES is a script integer: 32-bit, so 2^31 is beyond it.
dsp 2147483648
dsp 2.5
# A VECTOR that is no integer is refused as a size that is no power of two;
# a RATE beyond the float range is infinite.
dsp 64 2.5
dsp 64 16 1e999
