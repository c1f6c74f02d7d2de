// The hash of texts the host reads from outside: SipHash-1-3 under a key
// drawn once per process from the operating system's random source.
//
// Every string a JSON text, a message or a script holds becomes a symbol,
// placed in one process-wide table by this hash. A hash without a secret can
// be undone step by step, so anyone could compute many strings that share
// one hash (or its low bits) and make every look-up walk all of them. With a
// key that nobody outside the process knows, SipHash's outputs cannot be
// steered: finding two texts with one hash takes as many tries as for a
// random function. (A fast multiply-and-shift hash with a key mixed into its
// start would not do: such hashes have collisions that hold for every key.)
//
// The same key serves the other tables whose keys come from outside (the
// dictionaries' index and the registry place symbols by address_hash). Nothing printed depends on where anything lies in those tables, so a
// key that differs from run to run changes no transcript.
//
// The hash is taken in steps, for a reader that looks at each word of its
// texts anyway: a TextHasher, then each whole 8-byte word with word(), then
// finish() with the last bytes (last_word, zero filled) and the length.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarn {
namespace text_hashing {

struct Key {
    uint64_t k0, k1;
};

namespace detail {
extern Key key;
extern std::atomic<bool> key_ready;
void draw_key(); // [calling thread] once; safe to call again
} // namespace detail

// The process's key. It is drawn when the host library loads, before any
// symbol exists; a caller that came even earlier (another library's
// start-up code) would draw it here, on first use.
inline const Key &process_key() {
    if (__builtin_expect(!detail::key_ready.load(std::memory_order_acquire), 0))
        detail::draw_key();
    return detail::key;
}

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-c-d: c rounds per word, d to finish. The host uses 1-3 (as the
// hash tables of several language runtimes do); 2-4, the published original,
// is what the published test values are for.
template <int C, int D> class SipHasher {
public:
    explicit SipHasher(const Key &k)
        : v0_(k.k0 ^ 0x736f6d6570736575ull), v1_(k.k1 ^ 0x646f72616e646f6dull),
          v2_(k.k0 ^ 0x6c7967656e657261ull), v3_(k.k1 ^ 0x7465646279746573ull) {}
    // One whole 8-byte word of the text, as read little-endian.
    void word(uint64_t m) {
        v3_ ^= m;
        for (int i = 0; i < C; ++i)
            round();
        v0_ ^= m;
    }
    // The hash of a text of n bytes whose words before the last n % 8 bytes
    // were given to word(); tail holds those last bytes, zero filled.
    uint64_t finish(uint64_t tail, size_t n) {
        word(tail | (uint64_t{n} << 56));
        v2_ ^= 0xff;
        for (int i = 0; i < D; ++i)
            round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round() {
        v0_ += v1_;
        v1_ = rotl(v1_, 13) ^ v0_;
        v0_ = rotl(v0_, 32);
        v2_ += v3_;
        v3_ = rotl(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = rotl(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = rotl(v1_, 17) ^ v2_;
        v2_ = rotl(v2_, 32);
    }
    uint64_t v0_, v1_, v2_, v3_;
};

using TextHasher = SipHasher<1, 3>;

// The last r bytes of a text of n bytes (0 < r < 8, r <= n), which end at
// tail + r, as a word zero filled above them (what a memcpy of r bytes into a
// zero word gives), with no loop and nothing read outside the text: a text
// of 8 bytes or more gives the word that ends where it ends, shifted.
inline uint64_t last_word(const char *tail, size_t r, size_t n) {
    if (n >= 8) {
        uint64_t w;
        std::memcpy(&w, tail + r - 8, 8);
        return w >> (8 * (8 - r));
    }
    if (r >= 4) {
        uint32_t a, b;
        std::memcpy(&a, tail, 4);
        std::memcpy(&b, tail + r - 4, 4);
        return a | (uint64_t{b} << (8 * (r - 4)));
    }
    auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(tail[i])} << (8 * i); };
    return byte(0) | byte(r / 2) | byte(r - 1);
}

// The keyed hash of the n bytes at text, by any hasher of the form above.
template <class Hasher = TextHasher> uint64_t hash_text(const Key &key, const char *text, size_t n) {
    Hasher h(key);
    size_t r = n;
    for (; r >= 8; text += 8, r -= 8) {
        uint64_t w;
        std::memcpy(&w, text, 8);
        h.word(w);
    }
    return h.finish(r ? last_word(text, r, n) : 0, n);
}

} // namespace text_hashing

// The symbols' hash of a text, under the process's key.
inline uint64_t symbol_hash(const char *text, size_t n) {
    return text_hashing::hash_text(text_hashing::process_key(), text, n);
}

// std::unordered_map's hasher for texts from outside (std::string keys).
struct KeyedTextHash {
    size_t operator()(const std::string_view &s) const { return symbol_hash(s.data(), s.size()); }
};

// The hash of an address whose order an outside text decides (symbols lie
// in the order their texts came): a mix of the address and the process's
// key. The text decides only the order and the lengths of the symbols, not
// where the memory holding them lies (its base differs from run to run), so
// it cannot choose symbols that crowd one run of a table's slots; the key
// keeps that so where an address became known. SipHash, as for texts, would
// double the cost of a dictionary look-up that misses the cache: its long
// chain of steps holds back the next look-ups' loads.
inline uint64_t address_hash(const void *p) {
    uint64_t h = reinterpret_cast<uintptr_t>(p) ^ text_hashing::process_key().k0;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// std::unordered_map's hasher for such addresses.
struct KeyedAddressHash {
    size_t operator()(const void *p) const { return address_hash(p); }
};

} // namespace quarn
