// Reading text from outside with a cap (see text_file.h).
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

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
    if (needed > text->capacity()) {
        // reserve() takes a request below twice the room as twice the room,
        // past the cap: the text moves into a string made to the size.
        std::string grown;
        grown.reserve(std::min(cap, std::max(needed, 2 * text->capacity())));
        grown.append(*text);
        text->swap(grown);
    }
    text->append(bytes, n);
}

const char *file_kind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a file";
}

namespace {

bool refuse(std::string *text, std::string *why, const std::string &reason) {
    text->clear();
    *why = reason;
    return false;
}

// The bytes of a pipe or a device, kept in blocks as they come: none is
// copied while the input goes on, so an input refused at its limit has
// taken that limit, rounded up to a block, and no more.
class StreamBytes {
public:
    size_t size() const { return size_; }

    void append(const char *bytes, size_t n) {
        while (n > 0) {
            if (blocks_.empty() || blocks_.back().used == blocks_.back().room) {
                // Small inputs take small blocks; the room grows with the
                // input up to max_block_bytes.
                const size_t room = std::clamp(size_, min_block_bytes, max_block_bytes);
                blocks_.push_back({std::unique_ptr<char[]>(new char[room]), 0, room});
            }
            Block &b = blocks_.back();
            const size_t k = std::min(n, b.room - b.used);
            std::memcpy(b.bytes.get() + b.used, bytes, k);
            b.used += k;
            size_ += k;
            bytes += k;
            n -= k;
        }
    }

    // The bytes as one text, each block let go once it is copied.
    std::string join() {
        std::string text;
        text.reserve(size_);
        for (Block &b : blocks_) {
            text.append(b.bytes.get(), b.used);
            b.bytes.reset();
        }
        blocks_.clear();
        size_ = 0;
        return text;
    }

private:
    static constexpr size_t min_block_bytes = size_t{64} << 10;
    static constexpr size_t max_block_bytes = size_t{1} << 20;
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t used, room;
    };
    std::vector<Block> blocks_;
    size_t size_ = 0;
};

} // namespace

bool read_open_file(int fd, size_t limit, bool regular_only, std::string *text, std::string *why) {
    text->clear();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return refuse(text, why, cannot_be_read(errno));
    const bool regular = S_ISREG(st.st_mode);
    if (S_ISDIR(st.st_mode) || (regular_only && !regular))
        return refuse(text, why, std::string("is ") + file_kind(st.st_mode));
    const std::string too_large = "is larger than " + size_text(limit);
    std::string file;  // a regular file's text, its room taken once
    StreamBytes stream; // a pipe's or a device's, which have no length
    if (regular) {
        if (static_cast<uint64_t>(st.st_size) > limit)
            return refuse(text, why, too_large);
        file.reserve(static_cast<size_t>(st.st_size));
    }
    // Up to the end, or one byte past the limit.
    char chunk[65536];
    for (;;) {
        const ptrdiff_t got = read_some(fd, chunk, sizeof chunk);
        if (got < 0)
            return refuse(text, why, cannot_be_read(errno));
        if (got == 0)
            break;
        const size_t held = regular ? file.size() : stream.size();
        if (const void *nul = std::memchr(chunk, '\0', static_cast<size_t>(got)))
            return refuse(text, why,
                          "holds a NUL byte (at byte " +
                              std::to_string(held + static_cast<size_t>(static_cast<const char *>(nul) - chunk)) + ")");
        if (held + static_cast<size_t>(got) > limit)
            return refuse(text, why, too_large);
        if (regular) // (its room grows only if the file grew as it was read)
            append_capped(&file, chunk, static_cast<size_t>(got), limit);
        else
            stream.append(chunk, static_cast<size_t>(got));
    }
    *text = regular ? std::move(file) : stream.join();
    return true;
}

bool read_file_or_empty(const std::string &path, size_t limit, std::string *text, std::string *why) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return refuse(text, why, cannot_be_read(errno));
    return read_open_file(fd.get(), limit, false, text, why);
}

bool read_text_file(const std::string &path, size_t limit, std::string *text, std::string *why) {
    if (!read_file_or_empty(path, limit, text, why))
        return false;
    if (text->empty())
        return refuse(text, why, "is empty");
    return true;
}

} // namespace quarn
