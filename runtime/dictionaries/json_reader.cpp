// The JSON reader: JSON text straight into a host dictionary.
//
// RapidJSON reads the text as a stream of events (no document tree in
// between) and the handler below builds the dictionary as they come, keys in
// the order of the text. It reads the caller's text where it stands, within
// its length (see TextStream): no copy of a large text, whose fresh pages
// would cost more than reading it. A string with an escape is decoded into
// RapidJSON's own small stack, which stays in the cache; in the first pass
// one without is taken where it stands (see ParseString below). RapidJSON
// descends one call per level of nesting, and the handler stops it at the
// nesting limit (max_dictionary_depth, which it checks before each level
// opens), so no text can take the thread's stack deeper than that.
//
// How JSON maps onto the host's values:
//   object          -> dictionary, keys in text order; a key given twice keeps
//                      its first place and takes the later value
//   array           -> atom array, also of one element (so it writes back as
//                      an array); objects in it are dictionary object atoms,
//                      arrays in it nested atom arrays
//   string          -> symbol
//   integer that fits 32 bits -> integer atom
//   any other number           -> float atom (nearest 32-bit float); beyond
//                      the 32-bit float range the text is refused
//   true / false    -> integer 1 / 0
//   null            -> an empty atom array (no value), written back as []
// The top level must be an object. A string holding U+0000, which a symbol's
// text cannot hold, gets U+FFFD in its place; an escaped lone surrogate is
// refused like any other invalid Unicode.
#include "dictionary_internal.h"
#include "json_internal.h"

// RapidJSON's own 16-byte scans of white space (SSE2, which every x86-64
// processor has); the scan of plain string runs is below (plain_run_end).
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quarn {
namespace {

// The text as RapidJSON reads it: the caller's bytes, up to their length
// (the text need not end with a NUL, and nothing past its length is read).
// The end reads as a NUL, as RapidJSON's own bounded streams do; a NUL byte
// within the text is refused before RapidJSON starts. RapidJSON copies the
// stream into locals where it reads a string or a number (copyOptimization
// below) and moves it on only after the handler's call.
struct TextStream {
    using Ch = char;
    TextStream(const char *text, size_t length) : src_(text), begin_(text), end_(text + length) {}
    Ch Peek() const { return src_ == end_ ? '\0' : *src_; }
    Ch Take() { return src_ == end_ ? '\0' : *src_++; }
    size_t Tell() const { return static_cast<size_t>(src_ - begin_); }
    // Writing is for streams read in place, which this one is not.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch *) { return 0; }

    const char *src_;
    const char *begin_;
    const char *end_;
};

// Where the plain run of a string from p on ends: the first quote,
// backslash or control character, or end. 16 bytes at a time with unaligned
// loads, and only while 16 bytes of the text are left: nothing past its
// length is read.
inline const char *plain_run_end(const char *p, const char *end) {
#ifdef RAPIDJSON_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // s < 0x20, as unsigned bytes: max(s, 0x1F) is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(s, below_space), below_space);
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(s, quote), _mm_cmpeq_epi8(s, backslash)), control);
        if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop)))
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
        ++p;
    return p;
}

// The bytes from `from` to `to` onto RapidJSON's string stack.
template <class Stack> void push_run(Stack &os, const char *from, const char *to) {
    if (auto n = static_cast<rapidjson::SizeType>(to - from)) // (the stack may have no memory yet to point at)
        std::memcpy(os.Push(n), from, n);
}

} // namespace
} // namespace quarn

namespace rapidjson {

template <> struct StreamTraits<quarn::TextStream> {
    enum { copyOptimization = 1 };
};

#ifdef RAPIDJSON_SSE2
// White space 16 bytes at a time, within the text's length.
template <> inline void SkipWhitespace(quarn::TextStream &is) { is.src_ = SkipWhitespace_SIMD(is.src_, is.end_); }
#endif

// A string's plain run onto RapidJSON's string stack (see plain_run_end).
template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ScanCopyUnescapedString(quarn::TextStream &is,
                                                                                 StackStream<char> &os) {
    const char *stop = quarn::plain_run_end(is.src_, is.end_);
    quarn::push_run(os, is.src_, stop);
    is.src_ = stop;
}

} // namespace rapidjson

namespace quarn {
namespace {

// Integers arrive as their values; any other number as a double that
// settles its float or else is read again from its text (see
// float_of_double), so that it is rounded as if once, straight to the 32-bit
// float the atom keeps (a plain detour through double could round twice).
// RapidJSON's check of each string's UTF-8 goes byte by byte; the handler
// checks the decoded strings instead (see DictionaryBuilder::check_pass), and
// only a text that fails, or that RapidJSON refuses, is read again with
// RapidJSON's check.
constexpr unsigned unchecked_parse = rapidjson::kParseNoFlags;
constexpr unsigned checked_parse = rapidjson::kParseValidateEncodingFlag;

// Whether the bytes of a decoded string are well-formed UTF-8: no overlong
// forms, no surrogates, nothing above U+10FFFF (the rules RapidJSON checks
// strings by). ASCII goes 16 bytes at a time. The decoded string is
// well-formed exactly when the string's bytes in the text are and no escape
// gave a lone surrogate: an escape decodes to ASCII or to a whole sequence,
// so it can neither complete a broken sequence nor take a stray
// continuation byte after it.
bool valid_utf8(const char *text, size_t n) {
    constexpr uint64_t highs = 0x8080808080808080ull;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = s + n;
    while (s < end) {
#ifdef RAPIDJSON_SSE2
        if (end - s >= 16) {
            // On to the first byte of the 16 that is not ASCII, if any.
            auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))));
            if (!high) {
                s += 16;
                continue;
            }
            s += __builtin_ctz(high);
        } else
#endif
        if (end - s >= 8) {
            uint64_t w;
            std::memcpy(&w, s, 8);
            if ((w & highs) == 0) {
                s += 8;
                continue;
            }
        }
        unsigned c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        // The sequence's length and the range of its second byte.
        size_t length;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                lo = 0xA0; // no overlong form
            else if (c == 0xED)
                hi = 0x9F; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                lo = 0x90; // no overlong form
            else if (c == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (static_cast<size_t>(end - s) < length || s[1] < lo || s[1] > hi)
            return false;
        for (size_t i = 2; i < length; ++i)
            if ((s[i] & 0xC0) != 0x80)
                return false;
        s += length;
    }
    return true;
}

// What a decoded string holds besides plain ASCII, as bits: non_ascii
// (UTF-8 to check), has_nul_byte (from an escaped U+0000).
constexpr unsigned non_ascii = 1, has_nul_byte = 2;

// The string's kind (above) and its symbol_hash, in one pass over its words:
// most strings are short and plain.
uint64_t scan_string(const char *s, size_t n, unsigned &kind) {
    using namespace text_hashing;
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    TextHasher h(process_key());
    uint64_t high = 0, zero = 0, tail = 0;
    size_t r = n;
    for (; r >= 8; s += 8, r -= 8) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        h.word(w);
        high |= w;
        zero |= (w - ones) & ~w; // with highs: nonzero exactly when a byte of w is zero
    }
    if (r) {
        // The last bytes, the rest of the word 0x01 for the zero test.
        tail = last_word(s, r, n);
        uint64_t fill = tail | (ones & ~((uint64_t{1} << (8 * r)) - 1));
        high |= tail;
        zero |= (fill - ones) & ~fill;
    }
    kind = (high & highs) ? non_ascii : 0;
    if (zero & highs)
        kind |= has_nul_byte;
    return h.finish(tail, n);
}

// The characters a JSON number is made of, by byte.
struct NumberChars {
    bool in[256];
    constexpr NumberChars() : in{} {
        for (const char *c = "0123456789.eE+-"; *c; ++c)
            in[static_cast<unsigned char>(*c)] = true;
    }
};
constexpr NumberChars number_chars;
bool in_number(char c) { return number_chars.in[static_cast<unsigned char>(c)]; }

// Numbers with a fraction or an exponent arrive from RapidJSON as a double,
// read without its full-precision step: its significand is the text's first
// digits, exact up to 2^53 and then taken on in double arithmetic, one
// product and one sum per further digit (every further digit of the integer
// part; of a fraction, only up to 17 significant digits in all, the later
// ones dropped);
// then one product or quotient by a power of ten (two below 1e-308), each
// power itself rounded once. A number RapidJSON reads has at most 309
// integer digits (it refuses larger ones), so the double is within 600 units
// in its last place of the text's exact value, whatever the text's length.
// The nearest 32-bit float to the text is then the float nearest that double
// unless the double lies within 1024 units of a midpoint of two floats, where
// the error could fall on either side: such a double, and one outside the
// range of normal floats, is read again from its text, once, straight to
// float (see DictionaryBuilder::number).
constexpr int64_t midpoint_margin = 1024; // units in the double's last place
constexpr size_t max_run_length = 40;     // characters (see DictionaryBuilder::Double)

// The float nearest the double's text in *out, when the double settles it.
bool float_of_double(double d, float &out) {
    double magnitude = std::fabs(d);
    // Normal floats only, with room below the largest.
    if (!(magnitude >= 0x1p-126 && magnitude < 0x1p127))
        return false;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // A normal float keeps 24 of the double's 53 significant bits: the 29
    // below them place d between two floats, 2^28 being their midpoint.
    constexpr uint64_t below = (uint64_t{1} << 29) - 1, midpoint = uint64_t{1} << 28;
    int64_t off = static_cast<int64_t>(bits & below) - static_cast<int64_t>(midpoint);
    if (off > -midpoint_margin && off < midpoint_margin)
        return false;
    out = static_cast<float>(d);
    return true;
}

bool has_nul(const char *s, size_t n) { return std::memchr(s, 0, n) != nullptr; }

// The text of a string with every U+0000 replaced by U+FFFD.
std::string without_nul(const char *s, size_t n) {
    std::string out;
    out.reserve(n + 8);
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += s[i];
    }
    return out;
}

// RapidJSON checks the bytes of the text, but a \uDC00 escape with no high
// surrogate before it comes out as the three bytes ED B0 80, which are no
// UTF-8. Every surrogate encodes as ED A0..BF.
bool has_surrogate(const char *s, size_t n) {
    const char *end = s + n;
    while (const void *hit = std::memchr(s, 0xED, static_cast<size_t>(end - s))) {
        const char *p = static_cast<const char *>(hit);
        if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)
            return true;
        s = p + 1;
    }
    return false;
}

// Atoms made here field by field (what atom_setlong, atom_setfloat and
// atom_setsym do, without a call into the host's interface for each value).
atom long_atom(int32_t v) {
    atom a;
    a.a_type = atomtype_long;
    a.a_w.w_long = v;
    return a;
}
atom float_atom(float f) {
    atom a;
    a.a_type = atomtype_float;
    a.a_w.w_float = f;
    return a;
}
void set_symbol(atom &a, const symbol *s) {
    a.a_type = atomtype_symbol;
    a.a_w.w_sym = s->s_index;
}

void free_containers(const dict::KeyedAtom *a, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i].node)
            object_free(dict::object_of(a[i].node));
}

// A vector that the thread keeps from one read to the next (empty), so that
// a read finds it grown already; not past max_kept elements.
template <class T, size_t max_kept> class KeptVector {
public:
    KeptVector() : v_(std::move(kept())) {}
    ~KeptVector() {
        v_.clear();
        if (v_.capacity() <= max_kept)
            kept() = std::move(v_);
    }
    KeptVector(const KeptVector &) = delete;
    KeptVector &operator=(const KeptVector &) = delete;
    std::vector<T> &operator*() { return v_; }
    std::vector<T> *operator->() { return &v_; }

private:
    static std::vector<T> &kept() {
        thread_local std::vector<T> v;
        return v;
    }
    std::vector<T> v_;
};

// Each object and array is made once, when it closes, from the values
// gathered meanwhile on a stack shared by all open levels: so every container
// is made at its final size, and the innermost is done before its holder
// exists. The nesting limit below keeps every container within the
// dictionaries' depth limit, so the values need no further checks.
//
// A first pass reads the text without RapidJSON's UTF-8 check and checks each
// decoded string itself; at the first string that is no UTF-8 it stops and
// asks for a second, checked pass (check_pass), which reads the text with
// RapidJSON's check, so that a refusal names the same byte and reason as a
// checked read always has.
class DictionaryBuilder
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DictionaryBuilder> {
public:
    // The text that stream reads; checked: RapidJSON checks its UTF-8.
    DictionaryBuilder(const char *text, const TextStream &stream, bool checked)
        : text_(text), stream_(&stream), checked_(checked) {}
    ~DictionaryBuilder() { discard(); }

    // The finished dictionary, handed over to the caller.
    dictionary *take() {
        dictionary *d = root_;
        root_ = nullptr;
        return d;
    }

    // What stopped the handler, empty when RapidJSON itself stopped.
    const std::string &reason() const { return reason_; }
    // Where the handler stopped RapidJSON when that was at an opening
    // bracket (its offset), else SIZE_MAX.
    size_t refused_at() const { return refused_at_; }
    // Whether the handler stopped at a string that is no UTF-8 (first pass
    // only): the text is to be read again, checked.
    bool check_pass() const { return check_pass_; }

    // Everything built so far that nobody owns yet.
    void discard() {
        free_containers(items_->data(), items_->size());
        items_->clear();
        frames_.clear();
        pending_->clear();
        texts_->clear();
        if (root_)
            object_free(root_);
        root_ = nullptr;
    }

    // An empty atom array, a level below the open one as any array is.
    bool Null() {
        if (frames_.empty())
            return fail("the top level is not an object");
        if (!enter())
            return false;
        atomarray *aa = make_array(items_->size());
        return aa && add(dict::object_atom(&dict::body(aa).node), &dict::body(aa).node);
    }
    bool Bool(bool b) { return add(long_atom(b ? 1 : 0)); }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) { return integer(u); }
    // A number with a fraction or an exponent, or an integer too long for 64
    // bits. RapidJSON reads a number through a copy of the stream (see
    // TextStream) and moves the stream past it only after this call: the
    // stream still stands at the number's first character, and the number's
    // text is the run of characters from there that can be part of a number.
    // The first pass takes the double whatever its text's length (see
    // float_of_double). The run can be longer than what RapidJSON read only
    // in a text that RapidJSON then refuses at once, which is read again
    // checked; the checked pass measures the run and reads a run longer than
    // max_run_length from its text, so that such a text is refused for the
    // number's text ("a number could not be read") where that is too long.
    // So does a number at the top level, which the handler refuses itself.
    bool Double(double d) {
        const char *begin = text_ + stream_->Tell();
        const char *end = stream_->end_;
        size_t n = 0;
        if (checked_ || frames_.empty())
            while (n <= max_run_length && begin + n < end && in_number(begin[n]))
                ++n;
        float f;
        if (n <= max_run_length && float_of_double(d, f))
            return add(float_atom(f));
        while (begin + n < end && in_number(begin[n]))
            ++n;
        return number(begin, n);
    }
    // A string value waits for its symbol until its container closes (see
    // Pending); one that holds a NUL gets it at once. s is RapidJSON's
    // decoded copy, NUL-terminated, good until this call returns (copy), or
    // else the string's bytes within the text itself, which has no escape
    // (see ParseString below).
    bool String(const char *s, rapidjson::SizeType n, bool copy) {
        unsigned kind;
        uint64_t hash = scan_string(s, n, kind);
        if (kind && !string_allowed(s, n, kind))
            return false;
        atom a;
        if (kind & has_nul_byte) {
            symbol *sym = gensym(without_nul(s, n).c_str());
            if (!sym)
                return fail("out of memory");
            set_symbol(a, sym);
            return add(a);
        }
        std::vector<Pending> &pending = *pending_;
        pending.push_back(Pending{copy ? nullptr : s, texts_->size(), n, hash, items_->size(), nullptr});
        if (copy)
            texts_->insert(texts_->end(), s, s + n);
        set_symbol(a, placeholder_); // until then
        return add(a) && (pending.size() < resolve_at || resolve_all());
    }
    bool Key(const char *s, rapidjson::SizeType n, bool) {
        symbol *sym = key_symbol(s, n);
        if (!sym)
            return false;
        frames_.back().key = sym;
        return true;
    }
    bool StartObject() {
        if (!enter())
            return refuse_bracket();
        frames_.push_back(Frame{nullptr, items_->size(), pending_->size(), 0});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        Frame frame = frames_.back();
        frames_.pop_back();
        std::vector<dict::KeyedAtom> &items = *items_;
        size_t count = items.size() - frame.start;
        if (items.capacity() <= frame.start) // (then items holds start values: none of this level)
            reserve_more(items);             // so that adding the new dictionary cannot fail
        // A container that a repeated key replaces is freed as the
        // dictionary is built: the strings still waiting inside made
        // containers find their symbols first.
        if (holds_waiting_containers(frame) && dict::keys_may_repeat(items.data() + frame.start, count) &&
            !resolve_all())
            return false;
        // The dictionary takes over the containers among the values; on
        // failure they stay in items, to be freed with the rest.
        dictionary *d = dict::build_dictionary(items.data() + frame.start, count);
        if (!d)
            return fail("out of memory");
        pending_to_dictionary(frame, d, count);
        items.resize(frame.start);
        if (frames_.empty()) {
            root_ = d;
            return resolve_all();
        }
        return add(dict::object_atom(&dict::body(d).node), &dict::body(d).node);
    }
    bool StartArray() { return open_array() || refuse_bracket(); }
    bool EndArray(rapidjson::SizeType) {
        Frame frame = frames_.back();
        frames_.pop_back();
        atomarray *aa = make_array(frame.start);
        if (!aa)
            return false;
        // (its atoms stay where they are: nothing changes it while the text is read)
        atom *atoms = dict::body(aa).atoms.data();
        for_pending_of(frame, [&](Pending &p) { p.at = &atoms[p.item - frame.start]; });
        items_->resize(frame.start);
        return add(dict::object_atom(&dict::body(aa).node), &dict::body(aa).node);
    }

private:
    // An atom array of the values from start on (none when start is the
    // end), with room kept in items_ for adding it in their place. Null,
    // the read failed, when memory runs out; on failure the containers among
    // the values stay in items_, to be freed with the rest.
    atomarray *make_array(size_t start) {
        std::vector<dict::KeyedAtom> &items = *items_;
        if (items.capacity() <= start) // (then items holds start values: none of this level)
            reserve_more(items);       // so that adding the new array cannot fail
        atomarray *aa = dict::build_atomarray(items.data() + start, items.size() - start);
        if (!aa)
            fail("out of memory");
        return aa;
    }

    struct Frame {
        symbol *key;         // the key whose value comes next (objects)
        size_t start;        // where the values of this level begin in items_
        size_t pending_from; // pending_ holds no string of this level below here
        uint32_t keys_seen;  // keys of this object so far
    };

    // The symbol of the n-th key of the last object at the same depth, kept
    // because arrays of alike objects repeat their keys in the same order.
    struct KeyHint {
        symbol *sym = nullptr;
        size_t length = 0;
    };

    // A string value whose symbol is still to be found: its text (within
    // the JSON text at direct, or else at this offset in texts_), the text's
    // hash, and where the symbol goes: the value of an item of an open level
    // (item), or, once its container is made, the atom there (at; null for a
    // value that a later one under the same key replaced). The symbols are
    // found resolve_at strings at a time, each string's table memory asked
    // for a few strings ahead (see resolve_all), so that the cache misses of
    // the look-ups overlap (each would otherwise wait for two, one after the
    // other).
    struct Pending {
        const char *direct;
        size_t text;
        size_t length;
        uint64_t hash;
        size_t item;
        atom *at;
        bool dropped = false;
    };

    static constexpr size_t resolve_at = 64;     // strings
    static constexpr size_t symbols_ahead = 12; // (see resolve_all)

    // f(p) for each pending string of the level that frame was (just closed).
    template <class F> void for_pending_of(const Frame &frame, F f) {
        std::vector<Pending> &pending = *pending_;
        for (size_t i = frame.pending_from; i < pending.size(); ++i)
            if (Pending &p = pending[i]; !p.at && !p.dropped && p.item >= frame.start)
                f(p);
    }

    // Whether strings of containers made within the level that frame was
    // (just closed) still wait for their symbols.
    bool holds_waiting_containers(const Frame &frame) {
        const std::vector<Pending> &pending = *pending_;
        for (size_t i = frame.pending_from; i < pending.size(); ++i)
            if (pending[i].at)
                return true;
        return false;
    }

    // The pending strings of the level that frame was go to the entries of
    // d, made from its count items: entry i holds item i when no key came
    // twice in a small dictionary; otherwise each is looked for by its key,
    // and a string whose entry took a later value is dropped.
    void pending_to_dictionary(const Frame &frame, dictionary *d, size_t count) {
        dict::DictBody &b = dict::body(d);
        bool in_order = !b.table.indexed() && b.live == count;
        const dict::KeyedAtom *items = items_->data() + frame.start;
        for_pending_of(frame, [&](Pending &p) {
            size_t i = p.item - frame.start;
            auto *e = in_order ? &b.table.slots[i] : const_cast<dict::Entry *>(dict::find_entry(d, items[i].key));
            if (e && e->value.a_type == atomtype_symbol && e->value.a_w.w_sym == placeholder_->s_index)
                p.at = &e->value;
            else
                p.dropped = true;
        });
    }

    // Finds the symbols of all pending strings.
    bool resolve_all() {
        std::vector<Pending> &pending = *pending_;
        if (pending.empty())
            return true;
        // Each string's slot is asked for twice symbols_ahead strings before
        // its look-up and its symbol symbols_ahead strings before, once the
        // slot has come: the misses of a few strings overlap, and asking for
        // all at once would fill the processor's queue of misses and wait.
        size_t n = pending.size();
        for (size_t i = 0; i < n && i < 2 * symbols_ahead; ++i)
            symbol_prefetch(pending[i].hash, 0);
        for (size_t i = 0; i < n && i < symbols_ahead; ++i)
            symbol_prefetch(pending[i].hash, 1);
        const char *texts = texts_->data();
        for (size_t i = 0; i < n; ++i) {
            if (i + 2 * symbols_ahead < n)
                symbol_prefetch(pending[i + 2 * symbols_ahead].hash, 0);
            if (i + symbols_ahead < n)
                symbol_prefetch(pending[i + symbols_ahead].hash, 1);
            const Pending &p = pending[i];
            if (p.dropped)
                continue;
            symbol *sym = intern_hashed(p.direct ? p.direct : texts + p.text, p.length, p.hash);
            if (!sym)
                return fail("out of memory");
            set_symbol(p.at ? *p.at : (*items_)[p.item].value, sym);
        }
        pending.clear();
        texts_->clear();
        for (Frame &f : frames_)
            f.pending_from = 0;
        return true;
    }

    bool fail(const char *why) {
        if (reason_.empty())
            reason_ = why;
        return false;
    }

    bool open_array() {
        if (frames_.empty())
            return fail("the top level is not an object");
        if (!enter())
            return false;
        frames_.push_back(Frame{nullptr, items_->size(), pending_->size(), 0});
        return true;
    }

    // An object or array refused as it opens: RapidJSON has taken its
    // bracket, and the refusal names the bracket's own offset.
    bool refuse_bracket() {
        refused_at_ = stream_->Tell() - 1;
        return false;
    }

    // A new object or array opens; only an object may open the text.
    bool enter() {
        if (frames_.empty()) {
            if (started_)
                return fail("the top level is not an object");
            started_ = true;
            return true;
        }
        if (frames_.size() >= static_cast<size_t>(max_dictionary_depth))
            return fail("nested too deep");
        return true;
    }

    // A value, in the open object (under its current key) or array.
    // node: the container that a holds (made by this read), or null.
    bool add(const atom &a, dict::Node *node = nullptr) {
        if (frames_.empty())
            return fail("the top level is not an object");
        // Field by field: the caller has just written a's type and word
        // with stores of their own sizes, and a copy of the packed atom as a
        // whole would read them back with wider loads, which wait until
        // those stores reach the cache (twice per value, in the hottest call
        // of a read).
        dict::KeyedAtom &k = items_->emplace_back();
        k.key = frames_.back().key;
        k.value.a_type = a.a_type;
        k.value.a_w = a.a_w;
        k.node = node;
        return true;
    }

    // Whether a string that is not plain ASCII (kind) may become a symbol:
    // in the first pass, only when it is UTF-8 (else the checked pass is
    // asked for); in the checked pass RapidJSON has checked its bytes, and
    // only an escaped lone surrogate is left to refuse.
    bool string_allowed(const char *s, size_t n, unsigned kind) {
        if (!(kind & non_ascii))
            return true;
        if (!checked_) {
            if (valid_utf8(s, n))
                return true;
            check_pass_ = true;
            return false;
        }
        if (has_surrogate(s, n))
            return fail("a string holds a lone surrogate");
        return true;
    }

    symbol *key_symbol(const char *s, size_t n) {
        size_t depth = frames_.size();
        if (key_hints_.size() < depth)
            key_hints_.resize(depth);
        std::vector<KeyHint> &hints = key_hints_[depth - 1];
        uint32_t index = frames_.back().keys_seen++;
        if (index < hints.size()) {
            const KeyHint &h = hints[index];
            if (h.length == n && same_bytes(h.sym->s_name, s, n))
                return h.sym;
        } else {
            hints.resize(index + 1);
        }
        unsigned kind;
        uint64_t hash = scan_string(s, n, kind);
        if (kind && !string_allowed(s, n, kind))
            return nullptr;
        // s is ready for its symbol unless an escape put a NUL inside it.
        symbol *sym = (kind & has_nul_byte) ? gensym(without_nul(s, n).c_str()) : intern_hashed(s, n, hash);
        if (!sym) {
            fail("out of memory");
            return nullptr;
        }
        hints[index] = KeyHint{sym, std::strlen(sym->s_name)};
        return sym;
    }

    template <class Integer> bool integer(Integer i) {
        if (std::in_range<int32_t>(i))
            return add(long_atom(static_cast<int32_t>(i)));
        return add(float_atom(static_cast<float>(i))); // rounded once, as from the text
    }

    bool number(const char *s, size_t n) {
        bool integral = std::none_of(s, s + n, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
        if (integral) {
            int32_t v = 0;
            auto [end, ec] = std::from_chars(s, s + n, v);
            if (ec == std::errc() && end == s + n)
                return add(long_atom(v));
        }
        float f = 0;
        auto [end, ec] = std::from_chars(s, s + n, f);
        if (ec == std::errc::result_out_of_range) {
            // Too small is no error: it goes to the nearest float (a
            // subnormal or zero). Too large is.
            std::string copy(s, n);
            f = std::strtof(copy.c_str(), nullptr);
            if (std::isinf(f))
                return fail("a number is beyond the range of a 32-bit float");
        } else if (ec != std::errc() || end != s + n) {
            return fail("a number could not be read");
        }
        return add(float_atom(f));
    }

    std::vector<Frame> frames_;
    // The values of the open levels, innermost last: a large array's values
    // all wait there until it closes (kept up to about 6 MB).
    KeptVector<dict::KeyedAtom, size_t{1} << 18> items_;
    KeptVector<Pending, size_t{1} << 16> pending_;
    KeptVector<char, size_t{1} << 20> texts_;      // the texts of pending strings decoded by RapidJSON
    std::vector<std::vector<KeyHint>> key_hints_;  // by depth, then key position
    const char *text_;
    const TextStream *stream_; // (Tell reads it only)
    const symbol *placeholder_ = empty_symbol(); // a pending string's symbol until it is found
    dictionary *root_ = nullptr;
    size_t refused_at_ = SIZE_MAX;
    bool checked_;
    bool check_pass_ = false;
    bool started_ = false; // the top-level object has opened
    std::string reason_;
};

} // namespace
} // namespace quarn

namespace rapidjson {

// A string of the first pass (RapidJSON's check of UTF-8 off), as RapidJSON
// reads it but for one shortcut: a string with no escape reaches the handler
// as its bytes within the text (copy false, as for a text read in place),
// not copied onto RapidJSON's string stack first. Any other string is read
// as RapidJSON reads it, from the first escape or control character on, its
// plain run so far on the stack. The stream moves as in RapidJSON's own: a
// local copy, put back at the end, so that offsets are the same.
template <>
template <>
void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ParseString<quarn::unchecked_parse, quarn::TextStream,
                                                             quarn::DictionaryBuilder>(
    quarn::TextStream &is, quarn::DictionaryBuilder &handler, bool isKey) {
    quarn::TextStream s = is;
    s.Take(); // the opening quote
    const char *start = s.src_;
    const char *stop = quarn::plain_run_end(start, s.end_);
    bool success;
    if (stop != s.end_ && *stop == '"') {
        s.src_ = stop + 1;
        auto length = static_cast<SizeType>(stop - start);
        success = isKey ? handler.Key(start, length, false) : handler.String(start, length, false);
    } else {
        StackStream<char> stackStream(stack_);
        quarn::push_run(stackStream, start, stop);
        s.src_ = stop;
        ParseStringToStream<quarn::unchecked_parse, UTF8<>, UTF8<>>(s, stackStream);
        if (HasParseError()) {
            is = s;
            return;
        }
        SizeType length = static_cast<SizeType>(stackStream.Length()) - 1;
        const char *str = stackStream.Pop();
        success = isKey ? handler.Key(str, length, true) : handler.String(str, length, true);
    }
    is = s;
    if (RAPIDJSON_UNLIKELY(!success))
        RAPIDJSON_PARSE_ERROR(kParseErrorTermination, is.Tell());
}

} // namespace rapidjson

namespace quarn {
namespace {


dictionary *parse(const char *text, size_t length, std::string *error);

// The first byte from s on that is no JSON whitespace, or end.
const char *skip_whitespace(const char *s, const char *end) {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r'))
        ++s;
    return s;
}

} // namespace

dictionary *json_parse_dictionary(const char *text, size_t length, std::string *error) {
    // The builder frees what it made when an allocation fails half-way.
    bool out_of_memory = true;
    dictionary *d = guarded(nullptr, [&] {
        dictionary *parsed = parse(text, length, error);
        out_of_memory = false;
        return parsed;
    });
    if (out_of_memory && error)
        *error = "out of memory";
    return d;
}

namespace {

dictionary *parse(const char *text, size_t length, std::string *error) {
    auto refuse = [&](std::string why) -> dictionary * {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    if (!text)
        return refuse("no text");
    // A NUL byte is never valid JSON, and RapidJSON would take it for the end.
    if (has_nul(text, length))
        return refuse("the text holds a NUL byte");

    for (bool checked : {false, true}) {
        TextStream stream(text, length);
        rapidjson::Reader reader;
        DictionaryBuilder builder(text, stream, checked);
        rapidjson::ParseResult result = checked ? reader.Parse<checked_parse>(stream, builder)
                                                : reader.Parse<unchecked_parse>(stream, builder);
        // RapidJSON's own refusals come from the checked pass too: a string
        // cut short by an error may hold bytes that are no UTF-8, which the
        // check would have refused first. (For UTF-8 text both passes give
        // the same result.)
        if (!checked && (builder.check_pass() || (result.IsError() && builder.reason().empty())))
            continue; // (what it built goes with the builder)
        if (result.IsError()) {
            rapidjson::ParseErrorCode code = result.Code();
            // A text that begins with a closing bracket, a comma or a colon:
            // "The document is empty." as the reader has always said
            // (RapidJSON's descending parser calls it an invalid value).
            if (code == rapidjson::kParseErrorValueInvalid && result.Offset() < length &&
                std::strchr("]},:", text[result.Offset()]) &&
                text + result.Offset() == skip_whitespace(text, text + length))
                code = rapidjson::kParseErrorDocumentEmpty;
            std::string why = builder.reason().empty() ? rapidjson::GetParseError_En(code) : builder.reason();
            builder.discard();
            size_t at = builder.refused_at() != SIZE_MAX ? builder.refused_at() : result.Offset();
            return refuse(why + " (at byte " + std::to_string(at) + ")");
        }
        dictionary *d = builder.take();
        if (!d)
            return refuse("the top level is not an object");
        return d;
    }
    return refuse("the text could not be read"); // (the checked pass never asks for another)
}

} // namespace

} // namespace quarn
