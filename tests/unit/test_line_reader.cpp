// The script's line reader: line ends of every editor, a NUL byte found as it
// is read, and the cap on a line, whatever pieces the input arrives in.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;
using quarn::script::ByteSource;
using quarn::script::LineEvent;
using quarn::script::LineReader;

namespace {

// A text given in pieces of at most `piece` bytes, then the end of the input
// or (with fail_at_end) a read error.
class TextSource : public ByteSource {
public:
    TextSource(std::string text, size_t piece, bool fail_at_end = false)
        : text_(std::move(text)), piece_(piece), fail_at_end_(fail_at_end) {}
    ptrdiff_t read(char *buffer, size_t n) override {
        if (at_ == text_.size()) {
            if (!fail_at_end_)
                return 0;
            errno = EIO;
            return -1;
        }
        const size_t k = std::min({n, piece_, text_.size() - at_});
        std::memcpy(buffer, text_.data() + at_, k);
        at_ += k;
        return static_cast<ptrdiff_t>(k);
    }

private:
    std::string text_;
    size_t piece_, at_ = 0;
    bool fail_at_end_;
};

// One byte, over and over, without end, in pieces of at most `piece` bytes.
class EndlessSource : public ByteSource {
public:
    EndlessSource(char byte, size_t piece) : byte_(byte), piece_(piece) {}
    ptrdiff_t read(char *buffer, size_t n) override {
        n = std::min(n, piece_);
        std::memset(buffer, byte_, n);
        served += n;
        return static_cast<ptrdiff_t>(n);
    }
    size_t served = 0;

private:
    char byte_;
    size_t piece_;
};

// The reader's events written as text, one per event up to the first that
// ends the input: "3:text" for a line, "3:nul@C", "3:too long",
// "3:read error", "3:out of memory", "end".
std::vector<std::string> events(ByteSource &in, size_t cap) {
    auto reader = std::make_unique<LineReader>(in, cap);
    std::vector<std::string> out;
    std::string line;
    for (;;) {
        const LineEvent e = reader->next(&line);
        const std::string at = std::to_string(reader->line_number()) + ":";
        switch (e) {
        case LineEvent::Line: out.push_back(at + line); break;
        case LineEvent::Nul: out.push_back(at + "nul@" + std::to_string(reader->nul_column())); break;
        case LineEvent::OutOfMemory: out.push_back(at + "out of memory"); break;
        case LineEvent::TooLong: out.push_back(at + "too long"); break;
        case LineEvent::ReadError: out.push_back(at + "read error"); break;
        case LineEvent::End: out.push_back("end"); break;
        }
        if (e == LineEvent::TooLong || e == LineEvent::ReadError || e == LineEvent::End) {
            // Whatever ended the input is given again.
            EXPECT_EQ(reader->next(&line), e);
            return out;
        }
    }
}

struct Case {
    const char *name;
    std::string text;
    size_t cap;
    std::vector<std::string> want;
    bool fail_at_end = false;
};

const std::string bom = "\xEF\xBB\xBF";

TEST(LineReader, LinesNulBytesAndTheCapInAnyPieces) {
    const Case cases[] = {
        {"every editor's line end", "a\nb\r\nc\rd", 100, {"1:a", "2:b", "3:c", "4:d", "end"}},
        {"empty lines of every line end", "\n\r\r\n\n", 100, {"1:", "2:", "3:", "4:", "end"}},
        {"a lone CR before the end, then a line feed starting the next line", "a\r\n\nb", 100,
         {"1:a", "2:", "3:b", "end"}},
        {"nothing at all", "", 100, {"end"}},
        {"a byte-order mark before the first line only", bom + "a\n" + bom + "b", 100,
         {"1:a", "2:" + bom + "b", "end"}},
        {"a NUL byte: its column, the rest of its line skipped", "ab\0cd\nnext\n\0"s, 100,
         {"1:nul@3", "2:next", "3:nul@1", "end"}},
        {"the column of a NUL byte after a byte-order mark", bom + "x\0\n"s, 100, {"1:nul@2", "end"}},
        {"a line of exactly the cap, then one byte more", "12345\n123456\nnever", 5,
         {"1:12345", "2:too long"}},
        {"the cap does not count the line end", "12345\r\n12345", 5, {"1:12345", "2:12345", "end"}},
        {"a NUL byte in a line that then passes the cap", "ab\0cdef\nnever"s, 5,
         {"1:nul@3", "1:too long"}},
        {"a NUL byte in a line that ends at the cap", "ab\0cd\nnext"s, 5,
         {"1:nul@3", "2:next", "end"}},
        {"a read error part way through a line", "whole\npart", 100, {"1:whole", "2:read error"}, true},
        {"a read error where a line would start", "whole\n", 100, {"1:whole", "2:read error"}, true},
        {"a read error while a NUL line is skipped", "a\0b"s, 100, {"1:nul@2", "1:read error"}, true},
    };
    for (const Case &c : cases) {
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            TextSource in(c.text, piece, c.fail_at_end);
            EXPECT_EQ(events(in, c.cap), c.want);
        }
    }
}

TEST(LineReader, AnEndlessLineIsRefusedHoldingNoMoreThanTheCap) {
    const size_t cap = 100000;
    // Pieces of 1000 bytes grow the line's room to 64000, short of the cap
    // but more than half of it: the next room is the cap, not twice 64000.
    for (size_t piece : {size_t{1000}, size_t{1} << 20}) {
        for (char byte : {'a', '\0'}) {
            SCOPED_TRACE(std::string(byte ? "endless text" : "endless NUL bytes") + " in pieces of " +
                         std::to_string(piece));
            EndlessSource in(byte, piece);
            auto reader = std::make_unique<LineReader>(in, cap);
            std::string line;
            if (byte == '\0') {
                ASSERT_EQ(reader->next(&line), LineEvent::Nul);
                EXPECT_EQ(reader->nul_column(), 1u);
            }
            ASSERT_EQ(reader->next(&line), LineEvent::TooLong);
            EXPECT_EQ(reader->line_number(), 1);
            EXPECT_LE(line.capacity(), cap);
            // No more than the cap and one piece of input was taken.
            EXPECT_LE(in.served, cap + 65536);
            EXPECT_EQ(in.served, reader->bytes_read());
        }
    }
}

} // namespace
