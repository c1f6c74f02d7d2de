// The JSON reader: JSON text straight into a host dictionary.
//
// RapidJSON reads the text as a stream of events (no document tree in
// between) and the handler below builds the dictionary as they come, keys in
// the order of the text. RapidJSON runs iteratively, with its own stack on the
// heap, and the handler stops it past the nesting limit, so no text can run
// the thread's stack out.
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

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {
namespace {

// Numbers arrive as their text, so that they are rounded once, straight to
// the 32-bit float the atom keeps (a detour through double could round twice).
constexpr unsigned parse_flags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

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

void free_object_atoms(const dict::KeyedAtom *a, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (atom_gettype(&a[i].value) == atomtype_object)
            if (void *o = atom_getobj(&a[i].value))
                object_free(o);
}

// Each object and array is made once, when it closes, from the values
// gathered meanwhile on a stack shared by all open levels: so every container
// is made at its final size, and the innermost is done before its holder
// exists. The nesting limit below keeps every container within the
// dictionaries' depth limit, so the values need no further checks.
class DictionaryBuilder
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DictionaryBuilder> {
public:
    ~DictionaryBuilder() { discard(); }

    // The finished dictionary, handed over to the caller.
    dictionary *take() {
        dictionary *d = root_;
        root_ = nullptr;
        return d;
    }

    // What stopped the handler, empty when RapidJSON itself stopped.
    const std::string &reason() const { return reason_; }

    // Everything built so far that nobody owns yet.
    void discard() {
        free_object_atoms(items_.data(), items_.size());
        items_.clear();
        frames_.clear();
        if (root_)
            object_free(root_);
        root_ = nullptr;
    }

    bool Null() { return StartArray() && EndArray(0); }
    bool Bool(bool b) {
        atom a;
        atom_setlong(&a, b ? 1 : 0);
        return add(a);
    }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return number(s, n); }
    bool String(const char *s, rapidjson::SizeType n, bool) {
        symbol *sym = text_symbol(s, n);
        if (!sym)
            return false;
        atom a;
        atom_setsym(&a, sym);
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
            return false;
        frames_.push_back(Frame{nullptr, items_.size(), 0});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        size_t start = frames_.back().start;
        frames_.pop_back();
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
        return add(dict::object_atom(&dict::body(d).node));
    }
    bool StartArray() {
        if (frames_.empty())
            return fail("the top level is not an object");
        if (!enter())
            return false;
        frames_.push_back(Frame{nullptr, items_.size(), 0});
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        size_t start = frames_.back().start;
        frames_.pop_back();
        size_t count = items_.size() - start;
        if (items_.capacity() <= start)
            reserve_more(items_); // so that adding the new array cannot fail
        atoms_.resize(count);
        for (size_t i = 0; i < count; ++i)
            atoms_[i] = items_[start + i].value;
        atomarray *aa = dict::new_atomarray(static_cast<int32_t>(count), atoms_.data(), false);
        if (!aa)
            return fail("out of memory");
        items_.resize(start);
        return add(dict::object_atom(&dict::body(aa).node));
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

    bool fail(const char *why) {
        if (reason_.empty())
            reason_ = why;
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
    bool add(const atom &a) {
        if (frames_.empty())
            return fail("the top level is not an object");
        items_.push_back(dict::KeyedAtom{frames_.back().key, a});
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
            if (h.length == n && std::memcmp(h.sym->s_name, s, n) == 0)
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
        if (has_surrogate(s, n)) {
            fail("a string holds a lone surrogate");
            return nullptr;
        }
        // RapidJSON ends its copies with a NUL, so s is ready for gensym
        // unless an escape put a NUL inside it.
        symbol *sym = has_nul(s, n) ? gensym(without_nul(s, n).c_str()) : intern_text(s, n);
        if (!sym)
            fail("out of memory");
        return sym;
    }

    bool number(const char *s, size_t n) {
        atom a;
        std::string_view text(s, n);
        bool integral = text.find_first_of(".eE") == std::string_view::npos;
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
    std::vector<atom> atoms_;            // an array's values as atoms, while it is made
    std::vector<std::vector<KeyHint>> key_hints_; // by depth, then key position
    dictionary *root_ = nullptr;
    bool started_ = false; // the top-level object has opened
    std::string reason_;
};

dictionary *parse(const char *text, size_t length, std::string *error);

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
    if (std::memchr(text, 0, length))
        return refuse("the text holds a NUL byte");

    rapidjson::MemoryStream stream(text, length);
    rapidjson::Reader reader;
    DictionaryBuilder builder;
    rapidjson::ParseResult result = reader.Parse<parse_flags>(stream, builder);
    if (result.IsError()) {
        std::string why = builder.reason().empty()
                              ? rapidjson::GetParseError_En(result.Code())
                              : builder.reason();
        builder.discard();
        return refuse(why + " (at byte " + std::to_string(result.Offset()) + ")");
    }
    dictionary *d = builder.take();
    if (!d)
        return refuse("the top level is not an object");
    return d;
}

} // namespace

} // namespace quarn
