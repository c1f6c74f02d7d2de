# sorvel~ and isorvel~ creation: out-of-range arguments are corrected and
# reported (each message begins with the name the box was typed with), and
# the object is made all the same.
box plain sorvel~
box odd sorvel~ 1000
box tiny sorvel~ 8
box huge sorvel~ 8192
box short sorvel~ 512 100
box full sorvel~ 512 1024 256
# A float size counts as no size at all; so does a symbol phase.
box float sorvel~ 1024.0
box sym sorvel~ 512 1024 late
box negative sorvel~ -5
box back sorvel~ 512 -1
box inverse isorvel~
box itiny isorvel~ 8
box iodd isorvel~ 3 5000
# Every box took its place: two signal inlets, three signal outlets.
cord full 0 plain 1
cord full 2 inverse 0
