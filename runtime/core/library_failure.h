// The fatal errors of the C libraries under the host's text and drawing
// (GLib, and pango, harfbuzz and cairo's font code through it). GLib ends
// the process by design when it cannot allocate, or when it cannot start a
// thread that pango asks for; before it aborts it hands the error to the
// program's log handler. That is the one moment a program gets: it may say
// what happened, and it may end the process itself, but it cannot go on.
#pragma once

namespace quarn {

// Called once, on the thread that failed, with out_of_memory set when GLib
// could not allocate and GLib's own text of the error (never null). It
// must end the process: if it returns, GLib aborts as it would have.
// Memory may have run out: it allocates nothing.
using LibraryFailureHandler = void (*)(bool out_of_memory, const char *message);

// Routes GLib's fatal errors, through either of its logging paths, to
// handler before GLib aborts; every other message is written as GLib
// writes it. Set once, by the program, before the text libraries start
// (a second call changes nothing: GLib takes one log writer a process).
void on_library_failure(LibraryFailureHandler handler);

} // namespace quarn
