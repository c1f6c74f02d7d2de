// GLib's fatal errors handed to the program before GLib aborts (see
// library_failure.h). GLib logs them at the error level, through the
// program's log handler (g_log) or through its log writer (structured
// logging, which g_error takes in the libraries built for it): both lead
// here.
#include "library_failure.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>

namespace quarn {
namespace {

std::atomic<LibraryFailureHandler> the_handler{nullptr};
std::atomic_flag failing = ATOMIC_FLAG_INIT;

// GLib's words for a block it could not allocate (gmem.c): "failed to
// allocate N bytes", and "overflow allocating N*M bytes" for a count whose
// size no block can have; and for a thread it could not start for want of
// memory for its stack ("creating thread 'NAME': Error creating thread:
// Resource temporarily unavailable", or the system's words for ENOMEM).
bool says_out_of_memory(std::string_view message) {
    const bool thread = message.find("creating thread") != std::string_view::npos;
    return message.find("failed to allocate") != std::string_view::npos ||
           message.find("overflow allocating") != std::string_view::npos ||
           (thread && (message.find(std::strerror(EAGAIN)) != std::string_view::npos ||
                       message.find(std::strerror(ENOMEM)) != std::string_view::npos));
}

// Hands a fatal error to the handler. The first thread that fails gets
// there; another that fails meanwhile waits for it to end the process, so
// that one last line is said. Without a handler GLib aborts on return.
void fail(std::string_view message) {
    LibraryFailureHandler handler = the_handler.load();
    if (!handler)
        return;
    if (failing.test_and_set()) {
        for (;;)
            ::pause();
    }
    // The message as one line of text, on the stack: memory may be gone. A
    // longer one is cut; it only explains the line.
    char text[512];
    const size_t n = std::min(message.size(), sizeof text - 1);
    for (size_t i = 0; i < n; ++i)
        text[i] = message[i] == '\n' || message[i] == '\r' ? ' ' : message[i];
    text[n] = '\0';
    handler(says_out_of_memory(message), text);
}

void log_handler(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer) {
    if (level & G_LOG_LEVEL_ERROR)
        fail(message ? message : "");
    g_log_default_handler(domain, level, message, nullptr);
}

GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField *fields, gsize n_fields, gpointer data) {
    if (level & G_LOG_LEVEL_ERROR) {
        std::string_view message;
        for (gsize i = 0; i < n_fields; ++i) {
            if (std::strcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value)
                continue;
            const auto *value = static_cast<const char *>(fields[i].value);
            message = fields[i].length < 0 ? std::string_view(value)
                                           : std::string_view(value, static_cast<size_t>(fields[i].length));
        }
        fail(message);
    }
    return g_log_writer_default(level, fields, n_fields, data);
}

} // namespace

void on_library_failure(LibraryFailureHandler handler) {
    static std::once_flag once;
    std::call_once(once, [&] {
        the_handler.store(handler);
        g_log_set_default_handler(log_handler, nullptr);
        g_log_set_writer_func(log_writer, nullptr, nullptr);
    });
}

} // namespace quarn
