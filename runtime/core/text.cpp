// Message text: reading words into atoms and writing atoms back as text.
//
// Reading: words are separated by white space. A word that is an integer
// (optional sign, digits) becomes an integer atom (a float atom when it does
// not fit 32 bits); a word in decimal float form (digits with a point and/or
// an exponent) becomes a float atom; any other word a symbol. Double quotes
// keep white space inside one word, and a backslash takes the next character
// as it is; a word with any quoting or escaping is always a symbol.
//
// Writing (flags 0) is the exact inverse: a symbol that would not read back
// as itself (empty, white space, quotes, backslashes, or looking like a
// number) is written in double quotes with '"' and '\' escaped; a float is
// written as the shortest text that reads back as the same 32-bit float,
// always in float form ("1." rather than "1"); an infinity as 1e999 (which
// reads back as infinity) and not-a-number as nan.
#include "internal.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quarn {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class NumberKind { None, Integer, Float };

// Whether a whole word is a number in message text, and which kind.
NumberKind number_kind(const std::string &w) {
    // Not-a-number has no decimal form: it is written, and read, as "nan".
    if (w == "nan" || w == "-nan")
        return NumberKind::Float;
    size_t i = 0, n = w.size();
    if (i < n && (w[i] == '+' || w[i] == '-'))
        ++i;
    size_t int_digits = 0;
    while (i < n && is_digit(w[i])) {
        ++i;
        ++int_digits;
    }
    bool point = false, exponent = false;
    size_t frac_digits = 0;
    if (i < n && w[i] == '.') {
        point = true;
        ++i;
        while (i < n && is_digit(w[i])) {
            ++i;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0)
        return NumberKind::None;
    if (i < n && (w[i] == 'e' || w[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (w[j] == '+' || w[j] == '-'))
            ++j;
        size_t exp_digits = 0;
        while (j < n && is_digit(w[j])) {
            ++j;
            ++exp_digits;
        }
        if (exp_digits == 0)
            return NumberKind::None;
        exponent = true;
        i = j;
    }
    if (i != n)
        return NumberKind::None;
    return point || exponent ? NumberKind::Float : NumberKind::Integer;
}

atom word_to_atom(const std::string &w, bool forced_symbol) {
    atom a;
    if (!forced_symbol) {
        switch (number_kind(w)) {
        case NumberKind::Integer: {
            errno = 0;
            long long v = std::strtoll(w.c_str(), nullptr, 10);
            if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
                atom_setlong(&a, static_cast<int32_t>(v));
                return a;
            }
            atom_setfloat(&a, std::strtod(w.c_str(), nullptr));
            return a;
        }
        case NumberKind::Float:
            a.a_type = atomtype_float;
            // A value beyond the float range reads as infinity (strtof's
            // HUGE_VALF), which is how infinities are written.
            a.a_w.w_float = std::strtof(w.c_str(), nullptr);
            return a;
        case NumberKind::None: break;
        }
    }
    atom_setsym(&a, gensym_or_throw(w.c_str())); // (a failure throws to the host call's guarded())
    return a;
}

void append_float(std::string &out, float f) {
    if (std::isnan(f)) {
        out += std::signbit(f) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(f)) {
        out += f < 0 ? "-1e999" : "1e999";
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    std::string t(buf, r.ptr);
    if (t.find_first_of(".e") == std::string::npos)
        t += '.';
    out += t;
}

bool symbol_needs_quotes(const char *s) {
    if (!*s)
        return true;
    for (const char *p = s; *p; ++p)
        if (is_space(*p) || *p == '"' || *p == '\\')
            return true;
    return number_kind(s) != NumberKind::None;
}

void append_atom(std::string &out, const atom &a, int32_t flags) {
    switch (a.a_type) {
    case atomtype_long: out += std::to_string(a.a_w.w_long); break;
    case atomtype_float: append_float(out, a.a_w.w_float); break;
    case atomtype_symbol: {
        const char *s = atom_getsym(&a)->s_name;
        if ((flags & (gettext_flags_raw | gettext_flags_display)) || !symbol_needs_quotes(s)) {
            out += s;
        } else {
            out += '"';
            for (const char *p = s; *p; ++p) {
                if (*p == '"' || *p == '\\')
                    out += '\\';
                out += *p;
            }
            out += '"';
        }
        break;
    }
    case atomtype_object: {
        void *o = atom_getobj(&a);
        out += '<';
        out += o ? object_classname(o)->s_name : "none";
        out += '>';
        break;
    }
    default: break;
    }
}

} // namespace

// Splits text into atoms; false when a double quote is left open.
bool parse_text(const char *text, std::vector<atom> &out) {
    const char *p = text ? text : "";
    while (*p) {
        while (*p && is_space(*p))
            ++p;
        if (!*p)
            break;
        std::string word;
        bool forced = false, quoted = false;
        while (*p && (quoted || !is_space(*p))) {
            char c = *p++;
            if (c == '"') {
                quoted = !quoted;
                forced = true;
            } else if (c == '\\') {
                forced = true;
                if (*p)
                    word += *p++;
                else
                    word += '\\';
            } else {
                word += c;
            }
        }
        if (quoted)
            return false;
        out.push_back(word_to_atom(word, forced));
    }
    return true;
}

std::string atoms_to_text(int32_t argc, const atom *argv, int32_t flags) {
    std::string out;
    for (int32_t i = 0; i < argc; ++i) {
        if (i)
            out += ' ';
        append_atom(out, argv[i], flags);
    }
    return out;
}

} // namespace quarn

using namespace quarn;

quarn_err atom_setparse(int32_t *argc, atom **argv, const char *text) {
    if (!argc || !argv)
        return err_invalid_ptr;
    std::vector<atom> atoms;
    bool parsed = false;
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            parsed = parse_text(text, atoms);
            return err_none;
        }))
        return e;
    if (!parsed)
        return err_bad_argument;
    int32_t n = static_cast<int32_t>(atoms.size());
    if (*argv) {
        if (*argc < n)
            return err_bad_argument;
    } else {
        *argv = static_cast<atom *>(sysmem_newptr(sizeof(atom) * (atoms.empty() ? 1 : atoms.size())));
        if (!*argv)
            return err_out_of_memory;
    }
    if (n)
        std::memcpy(*argv, atoms.data(), sizeof(atom) * atoms.size());
    *argc = n;
    return err_none;
}

quarn_err atom_gettext(int32_t argc, const atom *argv, size_t *textsize, char **text, int32_t flags) {
    if (!text || (argc > 0 && !argv))
        return err_invalid_ptr;
    // A caller's buffer comes with its room in *textsize; without it the
    // host cannot know how much it may write.
    if (*text && !textsize)
        return err_invalid_ptr;
    std::string s = atoms_to_text(argc, argv, flags);
    if (!*text) {
        *text = static_cast<char *>(sysmem_newptr(s.size() + 1));
        if (!*text)
            return err_out_of_memory;
    } else if (textsize && *textsize < s.size() + 1) {
        // A caller's buffer of *textsize bytes: write what fits.
        size_t room = *textsize;
        if (room == 0)
            return err_bad_argument;
        std::memcpy(*text, s.data(), room - 1);
        (*text)[room - 1] = '\0';
        *textsize = room - 1;
        return err_none;
    }
    std::memcpy(*text, s.c_str(), s.size() + 1);
    if (textsize)
        *textsize = s.size();
    return err_none;
}

const char *atom_string(const atom *a) {
    static thread_local std::string ring[8];
    static thread_local unsigned next = 0;
    std::string &s = ring[next++ % 8];
    s.clear();
    if (a)
        s = atoms_to_text(1, a, gettext_flags_raw);
    return s.c_str();
}
