// Reading text from outside with a cap (see text_file.h).
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarn {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string size_text(size_t bytes) {
    return bytes % (size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string cannot_be_read(int error) { return std::string("cannot be read (") + std::strerror(error) + ")"; }

ptrdiff_t read_some(int fd, char *buffer, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

void append_capped(std::string *text, const char *bytes, size_t n, size_t cap) {
    const size_t needed = text->size() + n;
    if (needed > text->capacity())
        text->reserve(std::min(cap, std::max(needed, 2 * text->capacity())));
    text->append(bytes, n);
}

namespace {

bool refuse(std::string *text, std::string *why, const std::string &reason) {
    text->clear();
    *why = reason;
    return false;
}

} // namespace

bool read_file_or_empty(const std::string &path, size_t limit, std::string *text, std::string *why) {
    text->clear();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return refuse(text, why, cannot_be_read(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return refuse(text, why, cannot_be_read(errno));
    if (S_ISDIR(st.st_mode))
        return refuse(text, why, "is a folder");
    const std::string too_large = "is larger than " + size_text(limit);
    if (S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > limit)
            return refuse(text, why, too_large);
        text->reserve(static_cast<size_t>(st.st_size));
    }
    // Devices and pipes have no length: they are read up to one byte past
    // the limit.
    char chunk[65536];
    for (;;) {
        const ptrdiff_t got = read_some(fd.get(), chunk, sizeof chunk);
        if (got < 0)
            return refuse(text, why, cannot_be_read(errno));
        if (got == 0)
            break;
        if (const void *nul = std::memchr(chunk, '\0', static_cast<size_t>(got)))
            return refuse(text, why,
                          "holds a NUL byte (at byte " +
                              std::to_string(text->size() + static_cast<size_t>(static_cast<const char *>(nul) - chunk)) +
                              ")");
        if (text->size() + static_cast<size_t>(got) > limit)
            return refuse(text, why, too_large);
        append_capped(text, chunk, static_cast<size_t>(got), limit);
    }
    return true;
}

bool read_text_file(const std::string &path, size_t limit, std::string *text, std::string *why) {
    if (!read_file_or_empty(path, limit, text, why))
        return false;
    if (text->empty())
        return refuse(text, why, "is empty");
    return true;
}

} // namespace quarn
