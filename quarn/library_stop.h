// The last line of a run that a C library stops (see library_failure.h).
#pragma once

namespace quarn::script {

// From here on, when GLib (under pango, fontconfig's threads, cairo's
// fonts) ends the process, what the script printed reaches standard output
// and one last line on standard error names the script line being run:
//   quarn: line N: out of memory in the text libraries; the run stops here
//   quarn: line N: the text libraries failed (GLIB'S TEXT); the run stops here
// ("quarn: ..." alone outside a script line); quarn then exits with 1.
void report_library_stops();

// The threads the text libraries start (fontconfig's start-up, pango's font
// sorting) get small stacks: by default a thread's stack is as large as the
// stack limit (8 MiB as a rule), address space that a run near its memory
// limit does not have, and pango cannot go on without the thread. Called
// before any thread starts.
void small_library_threads();

} // namespace quarn::script
