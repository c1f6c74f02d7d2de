// The JSON reader: JSON text straight into a host dictionary.
//
// RapidJSON reads the text as a stream of events (no document tree in
// between) and the handler below builds the dictionary as they come, keys in
// the order of the text. It reads a copy of the text, decoding each string in
// place (see TextCopy). RapidJSON descends one call per level of nesting,
// and the handler stops it at the nesting limit (max_dictionary_depth, which
// it checks before each level opens), so no text can take the thread's stack
// deeper than that.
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

// RapidJSON's own 16-byte scans of white space and of plain string runs
// (SSE2, which every x86-64 processor has), for the in-place reading below.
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
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarn {
namespace {

// Integers arrive as their values; any other number as a double that
// settles its float or else is read again from its text (see
// float_of_double), so that it is rounded as if once, straight to the 32-bit
// float the atom keeps (a plain detour through double could round twice).
// RapidJSON checks the UTF-8 of each string byte by byte; a text that
// check_text passes as a whole needs no such check (see parse).
constexpr unsigned checked_parse = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag;
constexpr unsigned unchecked_parse = rapidjson::kParseInsituFlag;

// What a first look at the whole text finds (see check_span).
enum class TextCheck { utf8, not_utf8, has_nul };

// Whether the bytes from s up to stop, of a text that ends at end, hold a
// NUL byte, else whether they are well-formed UTF-8: no overlong forms, no
// surrogates, nothing above U+10FFFF (the rules RapidJSON checks strings
// by). A sequence that begins before stop is checked whole (s then ends past
// stop), so that a text checked span after span is checked as one. ASCII
// goes eight bytes at a time.
TextCheck check_span(const unsigned char *&s, const unsigned char *stop, const unsigned char *end) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // At the first byte that is no UTF-8: a NUL after it still decides.
    auto not_utf8 = [&] {
        return std::memchr(s, 0, static_cast<size_t>(end - s)) ? TextCheck::has_nul : TextCheck::not_utf8;
    };
    while (s < stop) {
        if (end - s >= 8) {
            uint64_t w;
            std::memcpy(&w, s, 8);
            if ((w & highs) == 0) {
                // Eight ASCII bytes: a borrow reaches a byte's high bit
                // only from a zero byte.
                if ((w - ones) & highs)
                    return TextCheck::has_nul;
                s += 8;
                continue;
            }
        }
        unsigned c = *s;
        if (c < 0x80) {
            if (c == 0)
                return TextCheck::has_nul;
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
            return not_utf8();
        }
        if (static_cast<size_t>(end - s) < length || s[1] < lo || s[1] > hi)
            return not_utf8();
        for (size_t i = 2; i < length; ++i)
            if ((s[i] & 0xC0) != 0x80)
                return not_utf8();
        s += length;
    }
    return TextCheck::utf8;
}

// Whether a string needs a closer look: a NUL or a byte that may begin an
// escaped surrogate (see has_surrogate). Eight bytes at a time and no call,
// since most strings are short.
bool needs_care(const char *s, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    constexpr uint64_t eds = 0xED * ones;
    // Nonzero exactly when a byte of v is zero.
    auto zero_byte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    for (; n >= 8; s += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        if (zero_byte(w) | zero_byte(w ^ eds))
            return true;
    }
    bool care = false;
    for (size_t i = 0; i < n; ++i)
        care |= s[i] == '\0' || s[i] == '\xED';
    return care;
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
// read without its full-precision step: within a few dozen units in the last
// place of the text's exact value when the text is short (each digit past
// 2^53, the power of ten and the division or product round once; digits past
// the 17th are dropped). The nearest 32-bit float to the text is then the
// float nearest that double unless the double lies close to a midpoint of
// two floats, where the error could fall on either side: such a double, one
// outside the range of normal floats, or a longer text is read again from
// its text, once, straight to float (see DictionaryBuilder::number).
constexpr size_t max_rounded_length = 40; // characters of the number's text
constexpr int64_t midpoint_margin = 1024; // units in the double's last place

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

void free_containers(const dict::KeyedAtom *a, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i].node)
            object_free(dict::object_of(a[i].node));
}

// Each object and array is made once, when it closes, from the values
// gathered meanwhile on a stack shared by all open levels: so every container
// is made at its final size, and the innermost is done before its holder
// exists. The nesting limit below keeps every container within the
// dictionaries' depth limit, so the values need no further checks.
class DictionaryBuilder
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DictionaryBuilder> {
public:
    // The text that stream reads (from its start).
    DictionaryBuilder(const char *text, rapidjson::InsituStringStream &stream)
        : items_(std::move(kept_items())), text_(text), stream_(&stream) {}
    ~DictionaryBuilder() {
        discard();
        if (items_.capacity() <= max_kept_items)
            kept_items() = std::move(items_);
    }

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

    // Everything built so far that nobody owns yet.
    void discard() {
        free_containers(items_.data(), items_.size());
        items_.clear();
        frames_.clear();
        pending_.clear();
        if (root_)
            object_free(root_);
        root_ = nullptr;
    }

    bool Null() { return open_array() && EndArray(0); }
    bool Bool(bool b) {
        atom a;
        atom_setlong(&a, b ? 1 : 0);
        return add(a);
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) { return integer(u); }
    // A number with a fraction or an exponent, or an integer too long for 64
    // bits. RapidJSON reads a number through a copy of the in-place stream
    // (its stream traits ask for one) and moves the stream past it only
    // after this call: the stream still stands at the number's first
    // character, and the number runs to the first character after it that
    // cannot be part of a number.
    bool Double(double d) {
        const char *begin = text_ + stream_->Tell();
        // (the text ends with a NUL; past the longest the double settles,
        // only the whole length matters)
        size_t n = 0;
        while (n <= max_rounded_length && in_number(begin[n]))
            ++n;
        float f;
        if (n <= max_rounded_length && float_of_double(d, f)) {
            atom a;
            atom_setfloat(&a, f);
            return add(a);
        }
        while (in_number(begin[n]))
            ++n;
        return number(begin, n);
    }
    // A string value waits for its symbol until its container closes (see
    // Pending); one that needs care gets it at once.
    bool String(const char *s, rapidjson::SizeType n, bool) {
        atom a;
        if (needs_care(s, n)) {
            symbol *sym = text_symbol(s, n);
            if (!sym)
                return false;
            atom_setsym(&a, sym);
            return add(a);
        }
        uint64_t hash = symbol_hash(s, n);
        symbol_prefetch(hash, 0);
        // The slot of a string a few before has had time to arrive: its
        // symbol is asked for now.
        if (pending_.size() >= prefetch_lag)
            symbol_prefetch(pending_[pending_.size() - prefetch_lag].hash, 1);
        pending_.push_back(Pending{items_.size(), s, n, hash});
        atom_setsym(&a, empty_symbol()); // until then
        return add(a);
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
        frames_.push_back(Frame{nullptr, items_.size(), 0});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        size_t start = frames_.back().start;
        frames_.pop_back();
        if (!resolve_pending(start))
            return false;
        if (items_.capacity() <= start) // (then items_ holds start values: none of this level)
            reserve_more(items_);       // so that adding the new dictionary cannot fail
        // The dictionary takes over the containers among the values; on
        // failure they stay in items_, to be freed with the rest.
        dictionary *d = dict::build_dictionary(items_.data() + start, items_.size() - start);
        if (!d)
            return fail("out of memory");
        items_.resize(start);
        if (frames_.empty()) {
            root_ = d;
            return true;
        }
        return add(dict::object_atom(&dict::body(d).node), &dict::body(d).node);
    }
    bool StartArray() { return open_array() || refuse_bracket(); }
    bool EndArray(rapidjson::SizeType) {
        size_t start = frames_.back().start;
        frames_.pop_back();
        if (!resolve_pending(start))
            return false;
        size_t count = items_.size() - start;
        if (items_.capacity() <= start)
            reserve_more(items_); // so that adding the new array cannot fail
        atomarray *aa = dict::build_atomarray(items_.data() + start, count);
        if (!aa)
            return fail("out of memory");
        items_.resize(start);
        return add(dict::object_atom(&dict::body(aa).node), &dict::body(aa).node);
    }

private:
    struct Frame {
        symbol *key;        // the key whose value comes next (objects)
        size_t start;       // where the values of this level begin in items_
        uint32_t keys_seen; // keys of this object so far
    };

    // The symbol of the n-th key of the last object at the same depth, kept
    // because arrays of alike objects repeat their keys in the same order.
    struct KeyHint {
        symbol *sym = nullptr;
        size_t length = 0;
    };

    // A string value whose symbol is still to be found: its item in items_,
    // its text (decoded in place in the text being read, NUL-terminated,
    // untouched from then on) and the text's hash. The
    // symbols of a container's strings are found together when it closes,
    // so that the cache misses of their look-ups overlap (see
    // symbol_prefetch): each would otherwise wait for two.
    struct Pending {
        size_t item;
        const char *text;
        size_t length;
        uint64_t hash;
    };

    static constexpr size_t prefetch_lag = 4; // strings

    // Finds the symbols of the pending strings among the items from start on.
    bool resolve_pending(size_t start) {
        size_t first = pending_.size();
        while (first > 0 && pending_[first - 1].item >= start)
            --first;
        // (the earlier ones were asked for as later strings came)
        for (size_t i = std::max(first, pending_.size() - std::min(pending_.size(), prefetch_lag));
             i < pending_.size(); ++i)
            symbol_prefetch(pending_[i].hash, 1);
        for (size_t i = first; i < pending_.size(); ++i) {
            const Pending &p = pending_[i];
            symbol *sym = intern_hashed(p.text, p.length, p.hash);
            if (!sym)
                return fail("out of memory");
            atom_setsym(&items_[p.item].value, sym);
        }
        pending_.resize(first);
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
        frames_.push_back(Frame{nullptr, items_.size(), 0});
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
        dict::KeyedAtom &k = items_.emplace_back();
        k.key = frames_.back().key;
        k.value.a_type = a.a_type;
        k.value.a_w = a.a_w;
        k.node = node;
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
        symbol *sym = text_symbol(s, n);
        if (sym)
            hints[index] = KeyHint{sym, std::strlen(sym->s_name)};
        return sym;
    }

    symbol *text_symbol(const char *s, size_t n) {
        bool care = needs_care(s, n);
        if (care && has_surrogate(s, n)) {
            fail("a string holds a lone surrogate");
            return nullptr;
        }
        // RapidJSON ends each string it decodes with a NUL, so s is ready
        // for gensym unless an escape put a NUL inside it.
        symbol *sym = care && has_nul(s, n) ? gensym(without_nul(s, n).c_str()) : intern_text(s, n);
        if (!sym)
            fail("out of memory");
        return sym;
    }

    template <class Integer> bool integer(Integer i) {
        atom a;
        if (std::in_range<int32_t>(i))
            atom_setlong(&a, static_cast<int32_t>(i));
        else
            atom_setfloat(&a, static_cast<float>(i)); // rounded once, as from the text
        return add(a);
    }

    bool number(const char *s, size_t n) {
        atom a;
        bool integral = std::none_of(s, s + n, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
        if (integral) {
            int32_t v = 0;
            auto [end, ec] = std::from_chars(s, s + n, v);
            if (ec == std::errc() && end == s + n) {
                atom_setlong(&a, v);
                return add(a);
            }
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
        atom_setfloat(&a, f);
        return add(a);
    }

    std::vector<Frame> frames_;
    std::vector<dict::KeyedAtom> items_; // values of the open levels, innermost last
    std::vector<Pending> pending_;       // in the order of their items

    // The values' stack is kept by the thread from one read to the next
    // (empty), so that a read finds it grown already: a large array's values
    // all wait there until it closes. Not past this many (about 6 MB).
    static constexpr size_t max_kept_items = size_t{1} << 18;
    static std::vector<dict::KeyedAtom> &kept_items() {
        thread_local std::vector<dict::KeyedAtom> kept;
        return kept;
    }
    std::vector<std::vector<KeyHint>> key_hints_; // by depth, then key position
    const char *text_;
    rapidjson::InsituStringStream *stream_; // (Tell reads it only)
    dictionary *root_ = nullptr;
    size_t refused_at_ = SIZE_MAX;
    bool started_ = false; // the top-level object has opened
    std::string reason_;
};

dictionary *parse(const char *text, size_t length, std::string *error);

// The copy of a text that RapidJSON reads in place (it decodes each string
// where it stands, so that no string is copied on its way to its symbol),
// ended by a NUL and 16 bytes more: RapidJSON's 16-byte scans read whole
// aligned blocks, up to the one that holds the NUL. Kept by the thread from
// one read to the next, up to max_kept_bytes.
class TextCopy {
public:
    // Room for a text of this length; the caller copies it in.
    explicit TextCopy(size_t length) {
        Kept &kept = kept_copy();
        size_t bytes = length + 1 + 16;
        if (kept.capacity < bytes) {
            kept.data.reset(); // (the old one goes first: it may be large)
            kept.capacity = 0;
            kept.data.reset(new char[bytes]);
            kept.capacity = bytes;
        }
        std::memset(kept.data.get() + length, 0, 17);
        data_ = kept.data.get();
    }
    ~TextCopy() {
        Kept &kept = kept_copy();
        if (kept.capacity > max_kept_bytes) {
            kept.data.reset();
            kept.capacity = 0;
        }
    }
    TextCopy(const TextCopy &) = delete;
    TextCopy &operator=(const TextCopy &) = delete;
    char *data() const { return data_; }

private:
    static constexpr size_t max_kept_bytes = size_t{4} << 20;
    struct Kept {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
    };
    static Kept &kept_copy() {
        thread_local Kept kept;
        return kept;
    }
    char *data_;
};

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
    // The copy is made and the text checked a span at a time, so that the
    // check reads what the copy has just brought into the cache. A NUL byte
    // is never valid JSON, and RapidJSON would take it for the end.
    TextCopy copy(length);
    constexpr size_t copy_span = 64 << 10;
    TextCheck check = TextCheck::utf8;
    const auto *base = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *checked = base; // where the check goes on
    for (size_t at = 0; at < length; at += copy_span) {
        size_t n = std::min(copy_span, length - at);
        std::memcpy(copy.data() + at, text + at, n);
        if (check == TextCheck::utf8)
            check = check_span(checked, base + at + n, base + length);
        if (check == TextCheck::has_nul)
            return refuse("the text holds a NUL byte");
    }

    rapidjson::InsituStringStream stream(copy.data());
    rapidjson::Reader reader;
    DictionaryBuilder builder(copy.data(), stream);
    // Text that is well-formed UTF-8 throughout goes without RapidJSON's own
    // check; any other goes with it, so that a refusal reads as it always has.
    rapidjson::ParseResult result = check == TextCheck::utf8 ? reader.Parse<unchecked_parse>(stream, builder)
                                                             : reader.Parse<checked_parse>(stream, builder);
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

} // namespace

} // namespace quarn
