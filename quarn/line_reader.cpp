// The lines of a patch script, with a cap on each (see line_reader.h).
#include "line_reader.h"
#include "text_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <streambuf>
#include <string_view>

namespace quarn::script {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

bool starts_with_bom(const std::string &line) { return line.compare(0, utf8_bom.size(), utf8_bom) == 0; }

// The first line end (LF or CR) in [from, to), or to.
const char *line_end(const char *from, const char *to) {
    for (const char *p = from; p < to; ++p)
        if (*p == '\n' || *p == '\r')
            return p;
    return to;
}

// The first line end or NUL byte in [from, to), or to.
const char *line_end_or_nul(const char *from, const char *to) {
    for (const char *p = from; p < to; ++p)
        if (*p == '\n' || *p == '\r' || *p == '\0')
            return p;
    return to;
}

} // namespace

ptrdiff_t DescriptorSource::read(char *buffer, size_t n) { return read_some(fd_, buffer, n); }

ptrdiff_t StreamSource::read(char *buffer, size_t n) {
    using traits = std::streambuf::traits_type;
    // A file buffer reports a read error by throwing.
    try {
        const std::streamsize ready = in_.in_avail();
        if (ready > 0)
            return in_.sgetn(buffer, std::min(ready, static_cast<std::streamsize>(n)));
        const traits::int_type c = in_.sbumpc();
        if (traits::eq_int_type(c, traits::eof()))
            return 0;
        buffer[0] = traits::to_char_type(c);
        return 1;
    } catch (const std::exception &) {
        errno = EIO;
        return -1;
    }
}

bool LineReader::fill() {
    if (begin_ < end_)
        return true;
    if (input_ended_ || stopped_)
        return false;
    const ptrdiff_t got = in_.read(piece_, sizeof piece_);
    if (got > 0) {
        begin_ = 0;
        end_ = static_cast<size_t>(got);
        bytes_read_ += end_;
        return true;
    }
    if (got == 0) {
        input_ended_ = true;
    } else {
        read_error_ = errno;
        stop(LineEvent::ReadError);
    }
    return false;
}

LineEvent LineReader::stop(LineEvent e) {
    stopped_ = true;
    stop_event_ = e;
    return e;
}

void LineReader::end_line(char c) { after_cr_ = c == '\r'; }

bool LineReader::skip_rest() {
    while (fill()) {
        const char *from = piece_ + begin_, *to = piece_ + end_;
        const char *end = line_end(from, to);
        const size_t taken = static_cast<size_t>(end - from);
        if (line_bytes_ + taken > cap_) {
            stop(LineEvent::TooLong);
            return false;
        }
        line_bytes_ += taken;
        begin_ += taken;
        if (end < to) {
            ++begin_;
            end_line(*end);
            return true;
        }
    }
    return !stopped_; // the input ended, and the line with it
}

LineReader::Scan LineReader::scan(std::string *line) {
    while (fill()) {
        const char *from = piece_ + begin_, *to = piece_ + end_;
        const char *end = line_end_or_nul(from, to);
        const size_t taken = static_cast<size_t>(end - from);
        if (line_bytes_ + taken > cap_)
            return Scan::Full;
        append_capped(line, from, taken, cap_);
        line_bytes_ += taken;
        begin_ += taken;
        if (end < to) {
            ++begin_;
            if (*end == '\0') {
                ++line_bytes_;
                return Scan::Nul;
            }
            end_line(*end);
            return Scan::Ended;
        }
    }
    return Scan::Ended; // the end of the input (or a read error: stopped_)
}

LineEvent LineReader::next(std::string *line) {
    if (stopped_)
        return stop_event_;
    if (skipping_) {
        skipping_ = false;
        if (!skip_rest())
            return stop_event_;
    }
    line->clear();
    line_bytes_ = 0;
    if (after_cr_ && fill() && piece_[begin_] == '\n')
        ++begin_; // the line feed of a CR LF
    after_cr_ = false;
    if (!fill()) {
        if (!stopped_)
            return LineEvent::End;
        ++line_number_;
        return stop_event_;
    }
    ++line_number_;
    Scan s;
    try {
        s = scan(line);
    } catch (const std::bad_alloc &) {
        // What the line held goes; its rest is skipped as it comes.
        std::string().swap(*line);
        skipping_ = true;
        return LineEvent::OutOfMemory;
    }
    if (s == Scan::Full)
        return stop(LineEvent::TooLong);
    if (stopped_)
        return stop_event_; // a read error part way: the line is not whole
    // Editors that mark UTF-8 text put a byte-order mark before the first
    // line; it is no part of the first word.
    const bool bom = line_number_ == 1 && starts_with_bom(*line);
    if (s == Scan::Nul) {
        nul_column_ = line->size() + 1 - (bom ? utf8_bom.size() : 0);
        skipping_ = true;
        return LineEvent::Nul;
    }
    if (bom)
        line->erase(0, utf8_bom.size());
    return LineEvent::Line;
}

} // namespace quarn::script
