# In a row of numbers a tab that ends an edit writes it into the element
# being edited and stays there; the next tab walks on.
box k kelvane @attr steps @patching_rect 0 0 250 20
box s specimen
cord k 0 s 0
attr s steps 10 20 30 40
attr k attr steps
key k tab
key k 7
key k tab
get s steps
textfield k
key k tab
key k 8
key k return
get s steps
