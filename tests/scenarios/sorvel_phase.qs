# The phase is checked at every DSP start against the vector size and the
# interval; a phase that does not fall on a vector boundary is corrected for
# that run and reported again at the next start.
box a sorvel~ 512 512 100
box b sorvel~ 512 512 1000
box c sorvel~ 512 512 512
box d isorvel~ 512 512 -10
box e sorvel~ 512 1024 256
dsp 64
# With vectors longer than the interval only phase 0 fits.
dsp 64 1024
# The phase message takes effect at the next start.
send c 0 phase 100
send a 0 phase 128
dsp 64 64 48000
send c 0 phase 10 20
dsp 0
