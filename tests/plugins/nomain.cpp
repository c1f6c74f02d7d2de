// A shared library that is no plug-in: it has no main.
extern "C" int not_an_entry_point(void) { return 0; }
