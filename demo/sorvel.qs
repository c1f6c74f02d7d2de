# A test tone through sorvel~ and back through isorvel~, recorded as WAV
# files in the current folder (`make demo` runs it in build/demo).
#
# tone.wav (made by tools/make_tone.cpp) is 1378.125 Hz at 0.5, exactly bin
# 32 of a 1024-point frame, plus 440 Hz at 0.25, which falls between bins.
# Both imaginary sides are connected, so the forward object plays the full
# complex spectrum and the inverse transforms complex frames.
#
#   sorvel_real.wav  sorvel_imag.wav  each frame's spectrum, one bin per
#                    sample, one frame after it was heard: bin 32 (and its
#                    mirror, bin 992) stands out near 1024 * 0.5 / 2 = 256,
#                    unscaled, as sorvel~ plays it
#   sorvel_bins.wav  the bin index of every sample, 0 to 1023
#   sorvel_back.wav  the tone again, two frames (2048 samples) late
box fwd sorvel~ 1024
box inv isorvel~ 1024
cord fwd 0 inv 0
cord fwd 1 inv 1
signal fwd 0 tone.wav
record fwd 0 sorvel_real.wav
record fwd 1 sorvel_imag.wav
record fwd 2 sorvel_bins.wav
record inv 0 sorvel_back.wav
dsp 18432
