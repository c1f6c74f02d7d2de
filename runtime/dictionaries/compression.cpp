// Compressed text: a text squeezed with deflate into one word that can travel
// as a symbol and be typed back.
//
// Form: the decimal length of the original text in bytes (no sign, no
// leading zeros), a colon, then the zlib stream (deflate with its header and
// Adler-32 check) in base64 without padding. Every character is a digit, a
// letter, ':', '+' or '/', so the text begins with a digit, holds no space
// and reads back as the same single symbol.
//
// Reading trusts nothing: the declared length is checked against a cap and
// against what deflate can possibly expand the given bytes to before any
// output is allocated, and the result must be exactly as long as declared
// with no data after the end of the stream.
#include "internal.h"
#include "json_internal.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, 64 for anything else.
struct Base64Table {
    unsigned char value[256];
    constexpr Base64Table() : value{} {
        for (int i = 0; i < 256; ++i)
            value[i] = 64;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(base64_alphabet[i])] = static_cast<unsigned char>(i);
    }
};
constexpr Base64Table base64_table;

size_t base64_encoded_size(size_t bytes) {
    return bytes / 3 * 4 + (bytes % 3 == 0 ? 0 : bytes % 3 + 1);
}

void base64_encode(const unsigned char *in, size_t n, char *out) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *out++ = base64_alphabet[v >> 18];
        *out++ = base64_alphabet[(v >> 12) & 63];
        *out++ = base64_alphabet[(v >> 6) & 63];
        *out++ = base64_alphabet[v & 63];
    }
    if (n - i == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        *out++ = base64_alphabet[v >> 18];
        *out++ = base64_alphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        *out++ = base64_alphabet[v >> 18];
        *out++ = base64_alphabet[(v >> 12) & 63];
        *out++ = base64_alphabet[(v >> 6) & 63];
    }
}

// Strict decoding: only alphabet characters, no padding, a length that some
// byte count encodes to, and zero bits in the unused tail, so that each byte
// string has exactly one text.
bool base64_decode(const char *in, size_t n, std::string &out) {
    if (n % 4 == 1)
        return false;
    out.resize(n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1));
    unsigned char *o = reinterpret_cast<unsigned char *>(out.data());
    const unsigned char *s = reinterpret_cast<const unsigned char *>(in);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        unsigned a = base64_table.value[s[i]], b = base64_table.value[s[i + 1]];
        unsigned c = base64_table.value[s[i + 2]], d = base64_table.value[s[i + 3]];
        if ((a | b | c | d) & 64)
            return false;
        uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    size_t rest = n - i;
    if (rest == 2) {
        unsigned a = base64_table.value[s[i]], b = base64_table.value[s[i + 1]];
        if (((a | b) & 64) || (b & 15))
            return false;
        *o++ = static_cast<unsigned char>((a << 2) | (b >> 4));
    } else if (rest == 3) {
        unsigned a = base64_table.value[s[i]], b = base64_table.value[s[i + 1]];
        unsigned c = base64_table.value[s[i + 2]];
        if (((a | b | c) & 64) || (c & 3))
            return false;
        uint32_t v = (a << 18) | (b << 12) | (c << 6);
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
    }
    return true;
}

// Deflate never expands more than 1032 to 1; a zlib stream adds 6 bytes of
// header and check. A declared length beyond that is a lie, refused before
// anything is allocated for it.
bool length_possible(size_t declared, size_t stream_bytes) {
    if (stream_bytes < 6)
        return false;
    return declared / 1032 <= stream_bytes - 6;
}

} // namespace

extern "C" {

quarn_err compression_compressjson_headless(const char *text, size_t length, mem_handle handle) {
    if (!handle)
        return err_invalid_ptr;
    if (length > quarn::max_compressed_text_length || (!text && length))
        return err_bad_argument;
    // zlib counts in uLong; the cap keeps every size far inside it.
    uLong bound = compressBound(static_cast<uLong>(length));
    std::unique_ptr<unsigned char[]> stream(new (std::nothrow) unsigned char[bound]);
    if (!stream)
        return err_out_of_memory;
    uLongf stream_size = bound;
    static const unsigned char nothing = 0;
    const unsigned char *source = length ? reinterpret_cast<const unsigned char *>(text) : &nothing;
    if (compress2(stream.get(), &stream_size, source, static_cast<uLong>(length),
                  quarn::compression_level) != Z_OK)
        return err_generic;

    char digits[24];
    int digit_count = std::snprintf(digits, sizeof digits, "%zu", length);
    size_t total = static_cast<size_t>(digit_count) + 1 + base64_encoded_size(stream_size);
    if (sysmem_resizehandle(handle, total + 1) != err_none || !*handle)
        return err_out_of_memory;
    char *out = *handle;
    std::memcpy(out, digits, static_cast<size_t>(digit_count));
    out[digit_count] = ':';
    base64_encode(stream.get(), stream_size, out + digit_count + 1);
    out[total] = '\0';
    return err_none;
}

quarn_err compression_decompressjson_headless(const char *text, size_t length, mem_handle handle) {
    if (!handle)
        return err_invalid_ptr;
    if (!text)
        return err_bad_argument;
    // The declared length: one or more digits, no leading zero (except "0"
    // itself), never above the cap. Counting stops as soon as it passes the
    // cap, so a long run of digits cannot overflow.
    size_t i = 0, declared = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        if (i == 1 && text[0] == '0')
            return err_bad_argument;
        declared = declared * 10 + static_cast<size_t>(text[i] - '0');
        if (declared > quarn::max_compressed_text_length)
            return err_bad_argument;
        ++i;
    }
    if (i == 0 || i >= length || text[i] != ':')
        return err_bad_argument;
    ++i;

    std::string stream;
    if (!base64_decode(text + i, length - i, stream))
        return err_bad_argument;
    if (!length_possible(declared, stream.size()) || stream.size() > UINT32_MAX)
        return err_bad_argument;

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[declared + 1]);
    if (!buffer)
        return err_out_of_memory;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return err_generic;
    z.next_in = reinterpret_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(buffer.get());
    // One byte of room beyond the declared length: a stream that holds more
    // than declared shows itself by filling it.
    z.avail_out = static_cast<uInt>(declared + 1);
    int status = inflate(&z, Z_FINISH);
    bool ok = status == Z_STREAM_END && z.total_out == declared && z.avail_in == 0;
    inflateEnd(&z);
    if (!ok)
        return err_bad_argument;

    // The handle is touched only once everything checked out.
    if (sysmem_resizehandle(handle, declared + 1) != err_none || !*handle)
        return err_out_of_memory;
    if (declared)
        std::memcpy(*handle, buffer.get(), declared);
    (*handle)[declared] = '\0';
    return err_none;
}

} // extern "C"
