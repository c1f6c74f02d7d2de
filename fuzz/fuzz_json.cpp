// JSON text through the reader; whatever it accepts must write back to text
// that reads as an equal dictionary and writes as the very same text.
#include "internal.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    dictionary *d = quarn::json_parse_dictionary(text, size, nullptr);
    if (!d)
        return 0;
    std::string written;
    if (!quarn::json_write_dictionary(d, written))
        std::abort();
    std::string error;
    dictionary *back = quarn::json_parse_dictionary(written.data(), written.size(), &error);
    if (!back || !dictionary_equal(back, d))
        std::abort();
    std::string again;
    if (!quarn::json_write_dictionary(back, again) || again != written)
        std::abort();
    object_free(back);
    object_free(d);
    return 0;
}
