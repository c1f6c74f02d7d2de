// Strings made to share one hash under the host's former symbol hash, an
// unkeyed multiply-and-shift hash whose every step can be undone, beside
// random strings of the same form: the input an attacker would hand a patch
// to make each look-up in the symbols' table walk all the others. The host
// now hashes texts with a key nobody outside knows, so the two sets should
// read alike.
//
// Each string is 24 ASCII bytes, none of them NUL: 16 printable bytes that
// tell the strings apart, then 8 from 0x01 to 0x7f chosen so that the former
// hash of the whole equals that of one target text (steered), or drawn at
// random (random). Those last bytes are written as JSON needs (a control
// character, a quote or a backslash escaped), the same way in both sets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace steered {

// The former hash, step by step.
constexpr uint64_t k = 0x9e3779b97f4a7c15ull;
inline uint64_t step(uint64_t h, uint64_t w) {
    h = (h ^ w) * k;
    return h ^ (h >> 29);
}
constexpr uint64_t inverse(uint64_t odd) {
    uint64_t x = odd; // Newton's steps, each doubling the bits that are right
    for (int i = 0; i < 6; ++i)
        x *= 2 - odd * x;
    return x;
}
// The x for which x ^ (x >> 29) == y.
constexpr uint64_t unshift29(uint64_t y) {
    uint64_t x = y;
    for (int i = 0; i < 3; ++i)
        x = y ^ (x >> 29);
    return x;
}

// Whether every byte of w is from 0x01 to 0x7f.
inline bool ascii_word(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    return (w & highs) == 0 && ((w - ones) & ~w & highs) == 0;
}
// Eight printable bytes made of random bits: '#' to '|'.
inline uint64_t printable_word(uint64_t bits) {
    uint64_t w = 0;
    for (int b = 0; b < 8; ++b)
        w |= uint64_t{0x23u + static_cast<unsigned>((bits >> (8 * b)) & 0xff) % 0x5a} << (8 * b);
    return w;
}
inline uint64_t word(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The text whose former hash every steered string shares.
constexpr char target[] = "steered strings' target!";

// The former hash's state after the 24 bytes at text, before its finish.
inline uint64_t state_of(const char *text) {
    uint64_t h = 24 * k;
    for (int i = 0; i < 3; ++i)
        h = step(h, word(text + 8 * i));
    return h;
}

// The former hash of a 24-byte text, for checking what was made.
inline uint64_t former_hash(const char *text) {
    uint64_t h = state_of(text) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

// count strings of 24 bytes, as "s1","s2",… (no brackets), whose first byte
// is `lead` (so that sets made with other leads share no string); steered or
// random last words. `seed` varies the middle bytes from set to set.
inline std::string strings(size_t count, char lead, bool steer, uint64_t seed) {
    const uint64_t n = 24;
    // The state the former hash must reach before its last word: that of
    // the target text, undone one step.
    const uint64_t want = unshift29(state_of(target)) * inverse(k); // == h ^ last, before the last multiply

    std::mt19937_64 dice(seed * 2 + (steer ? 1 : 0));
    std::string out;
    out.reserve(count * (n + 3));
    char text[24];
    std::memset(text, 'a', sizeof text);
    text[0] = lead;
    for (size_t made = 0; made < count;) {
        // Bytes 1..7: the string's number, printable; 8..15 printable at
        // random; 16..23 the last word.
        uint64_t number = made + (seed << 40);
        for (int b = 1; b < 8; ++b, number /= 90)
            text[b] = static_cast<char>('#' + number % 90); // '#' .. '|', no quote
        uint64_t first = step(n * k, word(text));
        uint64_t middle = printable_word(dice()), last = 0;
        for (uint64_t tries = 0;; ++tries) {
            if (steer) {
                // Bytes 8 and 9 count the tries (the low bytes: a multiply
                // carries a change only upwards): about one in 270 gives a
                // last word of ASCII bytes.
                uint64_t m = (middle & ~0xffffull) | (0x23u + tries % 90) | ((0x23u + tries / 90 % 90) << 8);
                last = want ^ step(first, m);
                if (!ascii_word(last)) {
                    if (tries == 90 * 90 - 1) { // (never seen: about e^-30)
                        middle = printable_word(dice());
                        tries = 0;
                    }
                    continue;
                }
                middle = m;
            } else {
                do
                    last = dice() & 0x7f7f7f7f7f7f7f7full;
                while (!ascii_word(last));
            }
            break;
        }
        std::memcpy(text + 8, &middle, 8);
        std::memcpy(text + 16, &last, 8);
        if (made)
            out += ',';
        out += '"';
        for (unsigned char c : text) {
            if (c < 0x20 || c == '"' || c == '\\') {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
        ++made;
    }
    return out;
}

} // namespace steered
