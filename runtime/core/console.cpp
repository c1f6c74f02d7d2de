// The console: one call writes one line, attributed to an object's class or
// to none. Lines go to the sink (quarn prints them) in the order they happen.
#include "internal.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace quarn {
namespace {
struct Console {
    std::function<void(const ConsoleLine &)> sink;
    std::vector<ConsoleLine> kept;
};

Console &console() {
    static Console *c = new Console;
    return *c;
}

std::string vformat(const char *format, va_list ap) {
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, ap);
    big.resize(static_cast<size_t>(n));
    return big;
}

// The length, at most n, of the first n bytes of s without a character
// that they cut: a text cut to a byte count ends at a UTF-8 character
// boundary, so that no caption or layout receives half a character. Bytes
// that are no UTF-8 stay as they are.
size_t utf8_whole(const char *s, size_t n) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    size_t i = n;
    while (i > 0 && n - i < 4 && (byte(i - 1) & 0xC0) == 0x80)
        --i;
    if (i == 0)
        return n;
    unsigned char lead = byte(i - 1);
    size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xF8)
        length = 1;
    return (i - 1) + length > n ? i - 1 : n;
}

} // namespace

namespace {

// The line with its prefix, as it was posted.
std::string prefixed(const ConsoleLine &line) {
    switch (line.kind) {
    case ConsoleLine::Post:
        return line.class_name.empty() ? "[post] " + line.text
                                       : "[post " + line.class_name + "] " + line.text;
    case ConsoleLine::Error:
        return line.class_name.empty() ? "[error] " + line.text
                                       : "[error " + line.class_name + "] " + line.text;
    case ConsoleLine::Probe:
        return line.text;
    case ConsoleLine::Runner:
        return "quarn: " + line.text;
    }
    return line.text;
}

// The pictures of the line-ending characters, U+240A and U+240D: what a
// line feed or a carriage return inside a line is written as. A script line
// can hold neither break, and a backslash and a letter stay what they are,
// so neither can be mistaken for a break typed in a script.
constexpr std::string_view line_feed_picture = "\xE2\x90\x8A";
constexpr std::string_view carriage_return_picture = "\xE2\x90\x8D";

} // namespace

std::string format_line(const ConsoleLine &line) {
    std::string text = prefixed(line);
    // One transcript line per console line, whatever a text holds: a reader
    // of the transcript splits it at line ends. A line without a break
    // stays byte for byte.
    size_t at = text.find_first_of("\n\r");
    if (at == std::string::npos)
        return text;
    std::string one_line(text, 0, at);
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n')
            one_line += line_feed_picture;
        else if (c == '\r')
            one_line += carriage_return_picture;
        else
            one_line += c;
    }
    return one_line;
}

void console_emit(ConsoleLine line) {
    // A line that finds no memory on its way out is lost; it is counted as
    // a failed allocation, so that the work it came from says memory ran out.
    guarded(false, [&] {
        Console &c = console();
        if (c.sink)
            c.sink(line);
        else
            c.kept.push_back(std::move(line));
        return true;
    });
}

void console_set_sink(std::function<void(const ConsoleLine &)> sink) { console().sink = std::move(sink); }

std::function<void(const ConsoleLine &)> console_exchange_sink(std::function<void(const ConsoleLine &)> sink) {
    return std::exchange(console().sink, std::move(sink));
}

std::vector<ConsoleLine> console_take() {
    std::vector<ConsoleLine> lines;
    lines.swap(console().kept);
    return lines;
}

void console_postf(void *x, ConsoleLine::Kind kind, const char *format, va_list ap) {
    guarded(false, [&] {
        ConsoleLine line;
        line.kind = kind;
        if (x) {
            if (ClassInfo *c = class_info_of(x))
                line.class_name = c->name->s_name;
        }
        line.text = vformat(format ? format : "", ap);
        console_emit(std::move(line));
        return true;
    });
}

} // namespace quarn

using namespace quarn;

void post(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    console_postf(nullptr, ConsoleLine::Post, format, ap);
    va_end(ap);
}

void error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    console_postf(nullptr, ConsoleLine::Error, format, ap);
    va_end(ap);
}

void object_post(void *x, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    console_postf(x, ConsoleLine::Post, format, ap);
    va_end(ap);
}

void object_error(void *x, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    console_postf(x, ConsoleLine::Error, format, ap);
    va_end(ap);
}

int snprintf_zero(char *buffer, size_t size, const char *format, ...) {
    if (!buffer || size == 0)
        return 0;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, size, format, ap);
    va_end(ap);
    buffer[size - 1] = '\0';
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    if (static_cast<size_t>(n) < size)
        return n;
    size_t kept = utf8_whole(buffer, size - 1);
    buffer[kept] = '\0';
    return static_cast<int>(kept);
}

char *strncpy_zero(char *destination, const char *source, size_t size) {
    if (!destination || size == 0)
        return destination;
    if (!source)
        source = "";
    size_t n = strnlen(source, size);
    if (n >= size)
        n = utf8_whole(source, size - 1);
    std::memmove(destination, source, n);
    destination[n] = '\0';
    return destination;
}

char *strncat_zero(char *destination, const char *source, size_t size) {
    if (!destination || size == 0)
        return destination;
    size_t used = strnlen(destination, size);
    if (used >= size) { // not terminated within the buffer: terminate it
        destination[size - 1] = '\0';
        return destination;
    }
    strncpy_zero(destination + used, source, size - used);
    return destination;
}
