// Reading text from outside the patch (a file a script names, a plug-in
// folder's alias list) with a cap: exactly the file's bytes, or nothing and
// the reason. Whatever the file is (a regular file, a device, a pipe that
// never ends), no more than the cap is ever held.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quarn {

// The largest file sendtext sends or restore reads: 256 MiB.
constexpr size_t max_text_file_bytes = size_t{256} << 20;

// A size as messages name a cap: "16 MiB" for whole mebibytes, else
// "N bytes".
std::string size_text(size_t bytes);

// "cannot be read (REASON)", the reason of an errno.
std::string cannot_be_read(int error);

// read(2) of up to n bytes into buffer, again when a signal cut it short:
// the count read, 0 at the end of the input, or -1 with errno set.
ptrdiff_t read_some(int fd, char *buffer, size_t n);

// Appends n bytes to *text (text->size() + n <= cap), its room grown by
// doubling as append would, but never past cap: a text read from an endless
// source stops holding at most cap bytes.
void append_capped(std::string *text, const char *bytes, size_t n, size_t cap);

// What a file of this mode is, for messages: "a folder", "a FIFO", "a
// socket", "a device", else "a file".
const char *file_kind(mode_t mode);

// Owns an open file descriptor and closes it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the whole file into *text; an empty file gives an empty text. False,
// with *text cleared and the reason in *why (without the file's name), when
// the file cannot be read, is a folder, holds a NUL byte (a symbol's text
// ends at the first), or is larger than limit bytes. A pipe or a device is
// read as it comes, to its end or one byte past the limit. Memory is taken
// once for a regular file; a pipe or a device is held as it comes, with no
// more than limit bytes and one piece of input held while it is read (a
// pipe that ends within the limit is then held twice while it is put
// together). An allocation failure throws std::bad_alloc.
bool read_file_or_empty(const std::string &path, size_t limit, std::string *text, std::string *why);

// As read_file_or_empty, from a descriptor open for reading. With
// regular_only, anything but a regular file is refused by its kind ("is a
// FIFO", "is a folder") before a byte is read.
bool read_open_file(int fd, size_t limit, bool regular_only, std::string *text, std::string *why);

// As read_file_or_empty, and an empty file is refused too ("is empty"): a
// message or a saved state made of nothing would be something the file
// never said (sendtext, restore).
bool read_text_file(const std::string &path, size_t limit, std::string *text, std::string *why);

} // namespace quarn
