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

// The bytes of w (eight of a text) that need care, as the high bit of
// each: a control or NUL, '"', '\\', or a byte of a multi-byte sequence. The
// lowest marked byte is exact (a borrow can only mark bytes above a marked
// one), and that is the one the caller uses.
inline uint64_t needing_care(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zero_byte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    uint64_t below_space = (w - 0x20 * ones) & ~w & highs;
    return below_space | zero_byte(w ^ ('"' * ones)) | zero_byte(w ^ ('\\' * ones)) | (w & highs);
}

// A symbol's text as a JSON string. The plain runs go eight bytes at a time
// while the position is a multiple of eight from the text's start: a
// symbol's text starts at such a position and its block holds whole words up
// to and including its NUL (see the symbol arena), so no read passes it.
void write_string(Output &out, const char *text) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    out.put('"');
    for (;;) {
        if ((reinterpret_cast<uintptr_t>(s) & 7) == 0) {
            uint64_t w;
            std::memcpy(&w, s, 8);
            uint64_t care = needing_care(w);
            char *p = out.room(8);
            std::memcpy(p, &w, 8);
            if (!care) {
                out.commit(p + 8);
                s += 8;
                continue;
            }
            size_t plain = static_cast<size_t>(__builtin_ctzll(care)) / 8;
            out.commit(p + plain);
            s += plain;
        } else if (*s >= 0x20 && *s < 0x80 && !escape_table.needs[*s]) {
            out.put(static_cast<char>(*s++));
            continue;
        }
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

// Memory hints for the walk. A large dictionary's containers, entry blocks
// and atom blocks lie wherever the allocator put them, and each container
// is reached through its holder, so a plain walk waits for one cache miss
// after another. The walk asks for what it will read a few values ahead:
// the body of a container (its node and vectors), the first lines of a
// container's entries or atoms, the record of a symbol. Hints read nothing
// that may be gone: they only follow what the dictionary holds.
constexpr size_t hint_lines = 8;    // at most this many lines of one block
constexpr size_t hint_distance = 4; // values ahead

inline void hint(const void *p) { prefetch_line(p); }

inline void hint_block(const void *data, size_t bytes) {
    if (!data)
        return;
    const char *p = static_cast<const char *>(data);
    size_t n = std::min<size_t>(bytes, hint_lines * 64);
    for (size_t i = 0; i < n; i += 64)
        hint(p + i);
    if (n)
        hint(p + n - 1);
}

// The object of node n, header and body (the node sits right behind the
// header in both kinds of container), without reading it.
inline void hint_container(const dict::Node *n) {
    static_assert(offsetof(dictionary, storage) == offsetof(atomarray, storage));
    hint_block(reinterpret_cast<const char *>(n) - offsetof(dictionary, storage),
               std::max(sizeof(dictionary), sizeof(atomarray)));
}

// The first entries or atoms of container n (whose body is read).
inline void hint_items(const dict::Node *n) {
    if (n->kind == dict::NodeKind::Dictionary) {
        const dict::EntryTable &t = dict::body(dict::dict_of(n)).table;
        if (t.indexed())
            hint_block(t.order.data(), t.order.size() * sizeof(uint32_t));
        else
            hint_block(t.slots.data(), t.slots.size() * sizeof(dict::Entry));
    } else {
        const auto &atoms = dict::body(dict::array_of(n)).atoms;
        hint_block(atoms.data(), atoms.size() * sizeof(atom));
    }
}

// What writing value a (held in a container, node its container or null)
// reads first.
inline void hint_value(const atom &a, const dict::Node *node) {
    if (node)
        hint_container(node);
    else if (a.a_type == atomtype_symbol)
        hint(symbol_from_index(a.a_w.w_sym));
}

// The same for an atom of an atom array, whose object (when it holds one)
// is not read to tell whether it is a container.
inline void hint_atom(const atom &a) {
    if (a.a_type == atomtype_object)
        hint_block(handle_resolve(a.a_w.w_obj), std::max(sizeof(dictionary), sizeof(atomarray)));
    else if (a.a_type == atomtype_symbol)
        hint(symbol_from_index(a.a_w.w_sym));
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
        const dict::EntryTable &table = dict::body(d).table;
        const size_t n = table.places();
        // Values a few entries ahead asked for; the containers among them
        // two entries ahead have their entries or atoms asked for too.
        auto ahead = [&](size_t p) {
            if (p < n) {
                const dict::Entry &e = table.at(p);
                if (dict::live_key(e.key))
                    hint_value(e.value, e.node);
            }
        };
        auto near = [&](size_t p) {
            if (p < n) {
                const dict::Entry &e = table.at(p);
                if (dict::live_key(e.key) && e.node)
                    hint_items(e.node);
            }
        };
        for (size_t p = 0; p < hint_distance; ++p)
            ahead(p);
        for (size_t p = 0; p < hint_distance / 2; ++p)
            near(p);
        for (size_t p = 0; p < n; ++p) {
            // An indexed table's entry order jumps about its slots: the slot
            // that `ahead` reads later is asked for first.
            if (table.indexed() && p + 2 * hint_distance < n)
                hint(&table.at(p + 2 * hint_distance));
            ahead(p + hint_distance);
            near(p + hint_distance / 2);
            const dict::Entry &e = table.at(p);
            if (!dict::live_key(e.key))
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
        const dict::ArrayBody &b = dict::body(aa);
        const atom *atoms = b.atoms.data();
        const size_t n = b.atoms.size();
        const bool nested = b.node.nested != 0;
        auto ahead = [&](size_t i) {
            if (i < n)
                hint_atom(atoms[i]);
        };
        auto near = [&](size_t i) {
            if (nested && i < n)
                if (const dict::Node *c = dict::node_of_atom(atoms[i]))
                    hint_items(c);
        };
        for (size_t i = 0; i < hint_distance; ++i)
            ahead(i);
        for (size_t i = 0; i < hint_distance / 2; ++i)
            near(i);
        for (size_t i = 0; i < n; ++i) {
            ahead(i + hint_distance);
            near(i + hint_distance / 2);
            const atom &a = atoms[i];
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
