// The last line of a run that a C library stops: said on the thread that
// failed, with no memory to spare, then the process ends.
#include "library_stop.h"
#include "library_failure.h"
#include "script.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace quarn::script {
namespace {

[[noreturn]] void stop_run(bool out_of_memory, const char *message) {
    // What the line printed so far goes first: it happened first.
    std::fflush(stdout);
    // The runner's line, read on the failing thread, which may be one of
    // pango's: the runner changes it only as a line begins.
    const Runner *runner = Runner::active;
    char where[32] = "";
    if (runner && runner->line > 0)
        std::snprintf(where, sizeof where, "line %d: ", runner->line);
    char text[768];
    int n = out_of_memory
                ? std::snprintf(text, sizeof text, "quarn: %sout of memory in the text libraries%s\n", where,
                                where[0] ? "; the run stops here" : "")
                : std::snprintf(text, sizeof text, "quarn: %sthe text libraries failed (%s)%s\n", where, message,
                                where[0] ? "; the run stops here" : "");
    if (n > 0) {
        const size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
        text[length - 1] = '\n'; // cut or not, one whole line
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, length);
    }
    ::_exit(exit_bad_line);
}

} // namespace

void report_library_stops() { on_library_failure(stop_run); }

void small_library_threads() {
    // Far more than their calls take (fontconfig reads its configuration
    // recursively, a few levels deep), also in a sanitizer build.
    constexpr size_t library_thread_stack = 2 * 1024 * 1024;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > library_thread_stack &&
        pthread_attr_setstacksize(&attributes, library_thread_stack) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

} // namespace quarn::script
