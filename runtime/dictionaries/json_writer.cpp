// The JSON writer: a host dictionary as compact JSON text (no spaces, no line
// breaks), keys in entry order.
//
// Values: an integer atom as an integer; a float atom as the shortest text
// that reads back as the same 32-bit float, always with a '.' or an exponent
// so that it reads back as a float ("1.0", not "1"); a symbol as a string;
// an atom array as an array (also of one atom, which is what tells it from a
// single atom); a nested dictionary as an object. What JSON has no word for
// becomes null, which the reader takes as an empty value: a float that is
// infinite or not a number, an object atom that is neither dictionary nor
// atom array (or whose object is gone), an atom holding nothing.
//
// Symbols may hold any bytes, JSON text must be UTF-8: a byte sequence that
// is no UTF-8 is written as U+FFFD, so the text is always valid.
#include "internal.h"
#include "json_internal.h"
#include "dictionary_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace quarn {
namespace {

// Length of the valid UTF-8 sequence at s (NUL-terminated, the first byte
// 0x80 or above), or 0 when there is none: no overlong forms, no surrogates,
// nothing above U+10FFFF. A NUL is no continuation byte, so the checks never
// read past the end.
size_t utf8_sequence(const unsigned char *s) {
    unsigned char c = s[0];
    auto tail = [&](size_t i) { return (s[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        if (s[1] < lo || s[1] > hi)
            return 0;
        return tail(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        if (s[1] < lo || s[1] > hi)
            return 0;
        return tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// Which ASCII characters need an escape: '"', '\\' and the controls.
struct EscapeTable {
    bool needs[128];
    constexpr EscapeTable() : needs{} {
        for (int i = 0; i < 0x20; ++i)
            needs[i] = true;
        needs[int('"')] = true;
        needs[int('\\')] = true;
    }
};
constexpr EscapeTable escape_table;

// The text as it grows: room is made once per piece, then bytes go in by
// pointer.
class Output {
public:
    // The string's room from an earlier text is used again, without
    // clearing it first.
    explicit Output(std::string &s) : s_(s) {
        s_.resize(s_.capacity());
        p_ = s_.data();
        end_ = p_ + s_.size();
    }
    ~Output() { s_.resize(static_cast<size_t>(p_ - s_.data())); }

    char *room(size_t n) {
        if (static_cast<size_t>(end_ - p_) < n)
            grow(n);
        return p_;
    }
    void commit(char *end) { p_ = end; }
    void put(char c) {
        if (p_ == end_)
            grow(1);
        *p_++ = c;
    }
    void put(const char *text, size_t n) {
        std::memcpy(room(n), text, n);
        p_ += n;
    }

private:
    // Only the used part is copied to the larger block.
    __attribute__((noinline)) void grow(size_t n) {
        size_t used = static_cast<size_t>(p_ - s_.data());
        s_.resize(used);
        s_.reserve(std::max(s_.capacity() * 2, used + n + 4096));
        s_.resize(s_.capacity());
        p_ = s_.data() + used;
        end_ = s_.data() + s_.size();
    }

    std::string &s_;
    char *p_;
    char *end_;
};

void write_string(Output &out, const char *text) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    out.put('"');
    for (;;) {
        // The plain run up to the next character that needs care (or the end).
        const unsigned char *run = s;
        while (*run >= 0x20 && *run < 0x80 && !escape_table.needs[*run])
            ++run;
        out.put(reinterpret_cast<const char *>(s), static_cast<size_t>(run - s));
        s = run;
        unsigned char c = *s;
        if (c == 0)
            break;
        if (c >= 0x80) {
            size_t len = utf8_sequence(s);
            if (len) {
                out.put(reinterpret_cast<const char *>(s), len);
                s += len;
            } else {
                out.put("\xEF\xBF\xBD", 3);
                ++s;
            }
            continue;
        }
        switch (c) {
        case '"': out.put("\\\"", 2); break;
        case '\\': out.put("\\\\", 2); break;
        case '\b': out.put("\\b", 2); break;
        case '\f': out.put("\\f", 2); break;
        case '\n': out.put("\\n", 2); break;
        case '\r': out.put("\\r", 2); break;
        case '\t': out.put("\\t", 2); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.put(esc, 6);
        }
        }
        ++s;
    }
    out.put('"');
}

void write_integer(Output &out, int32_t v) {
    char *p = out.room(16);
    auto [end, ec] = std::to_chars(p, p + 16, v);
    (void)ec;
    out.commit(end);
}

void write_float(Output &out, double value) {
    float f = static_cast<float>(value);
    if (!std::isfinite(f)) {
        out.put("null", 4);
        return;
    }
    char *p = out.room(40);
    auto [end, ec] = std::to_chars(p, p + 32, f);
    (void)ec;
    // Digits alone would read back as an integer.
    if (std::find_if(p, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    out.commit(end);
}

// The writer walks the containers' own entries and atoms: it runs inside
// the host, on a dictionary that nothing changes while it writes.
class Writer {
public:
    explicit Writer(std::string &out) : out_(out) {}

    bool dictionary_(const dictionary *d, int depth) {
        if (depth > max_dictionary_depth)
            return false;
        out_.put('{');
        bool first = true;
        for (const dict::Entry &e : dict::body(d).entries) {
            if (!e.key)
                continue; // a deleted entry awaiting compaction
            if (!first)
                out_.put(',');
            first = false;
            write_string(out_, e.key->s_name);
            out_.put(':');
            if (!(e.node ? node_(e.node, depth) : atom_(e.value, depth)))
                return false;
        }
        out_.put('}');
        return true;
    }

private:
    bool node_(const dict::Node *n, int depth) {
        return n->kind == dict::NodeKind::Dictionary ? dictionary_(dict::dict_of(n), depth + 1)
                                                     : array_(dict::array_of(n), depth + 1);
    }

    // Plain numbers are read from the atom itself: this is the host's own
    // code, and the writer's hottest path.
    bool atom_(const atom &a, int depth) {
        switch (a.a_type) {
        case atomtype_long: write_integer(out_, a.a_w.w_long); return true;
        case atomtype_float: write_float(out_, a.a_w.w_float); return true;
        case atomtype_symbol: write_string(out_, atom_getsym(&a)->s_name); return true;
        case atomtype_object:
            if (const dict::Node *n = dict::node_of_atom(a))
                return node_(n, depth);
            out_.put("null", 4);
            return true;
        default: out_.put("null", 4); return true;
        }
    }

    bool array_(const atomarray *aa, int depth) {
        if (depth > max_dictionary_depth)
            return false;
        out_.put('[');
        bool first = true;
        for (const atom &a : dict::body(aa).atoms) {
            if (!first)
                out_.put(',');
            first = false;
            if (!atom_(a, depth))
                return false;
        }
        out_.put(']');
        return true;
    }

    Output out_;
};

} // namespace

bool json_write_dictionary(const dictionary *d, std::string &out) {
    bool ok = false;
    if (d && object_info(const_cast<dictionary *>(d)) && dict::as_dictionary(d)) {
        Writer w(out);
        ok = w.dictionary_(d, 1);
    }
    if (!ok)
        out.clear();
    return ok;
}

} // namespace quarn
