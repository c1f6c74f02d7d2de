// The lines of a patch script, read from a file, a pipe, a device or
// standard input, with no line held past a cap: an endless line (a device of
// zeros, a pipe that never sends a line end) is refused once it passes the
// cap, so the reader holds at most the cap and one piece of input.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace quarn::script {

// The longest script line: 16 MiB. A line carries one command, whose
// message holds at most 32767 atoms; a longer text reaches a box through
// sendtext (up to 256 MiB), not through a line. Parsing a line costs a few
// times its length, so the cap also bounds what one line can take.
constexpr size_t max_script_line_bytes = size_t{16} << 20;

// Where a script's bytes come from, a piece at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes into buffer, returning as soon as some are there
    // (so that a script fed through a pipe runs each line as it arrives):
    // the count read, 0 at the end of the input, or -1 after a read error
    // with errno set.
    virtual ptrdiff_t read(char *buffer, size_t n) = 0;
};

// An open file descriptor, not closed by the source.
class DescriptorSource : public ByteSource {
public:
    explicit DescriptorSource(int fd) : fd_(fd) {}
    ptrdiff_t read(char *buffer, size_t n) override;

private:
    int fd_;
};

// A stream's buffer (a script held in memory, or a file opened as a stream).
class StreamSource : public ByteSource {
public:
    explicit StreamSource(std::streambuf &in) : in_(in) {}
    ptrdiff_t read(char *buffer, size_t n) override;

private:
    std::streambuf &in_;
};

// One step of the reader.
enum class LineEvent {
    Line,        // a whole line, without its end
    Nul,         // the line holds a NUL byte (at nul_column): found as it was
                 // read; the rest of the line is skipped by the next call
    OutOfMemory, // no memory for the line; the rest is skipped by the next call
    TooLong,     // the line passed the cap: where the next one starts is unknown
    ReadError,   // the input could not be read on (errno in read_error())
    End,         // the end of the input, after the last line
};

// A line ends at a line feed, a carriage return and line feed, or a carriage
// return alone (the three ways editors end lines), or at the end of the
// input. A line that ends at a carriage return is given at once: whether a
// line feed follows is seen only when the next line is read. A UTF-8
// byte-order mark before the first line is no part of it (it counts towards
// that line's cap).
class LineReader {
public:
    LineReader(ByteSource &in, size_t cap) : in_(in), cap_(cap) {}

    // The next event; for Line, the line's bytes in *line (cleared first;
    // what it holds after another event is unspecified). After TooLong,
    // ReadError or End, every call gives the same again.
    LineEvent next(std::string *line);

    // The number of the line of the last event, from 1 (for End, of the
    // last line read).
    int line_number() const { return line_number_; }
    // For Nul: the column of the first NUL byte, counting bytes from 1.
    size_t nul_column() const { return nul_column_; }
    // For ReadError: the errno of the failed read.
    int read_error() const { return read_error_; }
    // Bytes taken from the input so far.
    size_t bytes_read() const { return bytes_read_; }

private:
    enum class Scan { Ended, Nul, Full };
    // Fills the piece when it is used up; false at the end of the input or
    // after a read error (then stopped_ is set).
    bool fill();
    // Appends to *line up to the line end, a NUL byte or the cap.
    Scan scan(std::string *line);
    // Skips the rest of the current line without keeping it; false when it
    // passes the cap or the input fails (stopped_ set).
    bool skip_rest();
    // The line ended: a carriage return is remembered, for the line feed of
    // a CR LF at the start of the next piece of input.
    void end_line(char c);
    LineEvent stop(LineEvent e);

    ByteSource &in_;
    const size_t cap_;
    char piece_[65536];
    size_t begin_ = 0, end_ = 0;  // the unread part of piece_
    size_t line_bytes_ = 0;       // bytes of the current line taken so far
    size_t bytes_read_ = 0;
    int line_number_ = 0;
    size_t nul_column_ = 0;
    int read_error_ = 0;
    bool after_cr_ = false;       // the last line ended at a carriage return
    bool skipping_ = false;       // the rest of the current line is to be skipped
    bool input_ended_ = false;
    bool stopped_ = false;        // TooLong or ReadError was given
    LineEvent stop_event_ = LineEvent::End;
};

} // namespace quarn::script
