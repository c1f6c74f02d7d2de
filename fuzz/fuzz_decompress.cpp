// Arbitrary text through the decompressor. It may refuse, but never crash,
// read past the text or allocate beyond the cap; what it accepts must
// compress and decompress back to itself.
#include "internal.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    mem_handle h = sysmem_newhandle(0);
    if (compression_decompressjson_headless(reinterpret_cast<const char *>(data), size, h) ==
        err_none) {
        size_t n = sysmem_handlesize(h) - 1;
        if ((*h)[n] != '\0')
            std::abort();
        mem_handle packed = sysmem_newhandle(0);
        mem_handle back = sysmem_newhandle(0);
        if (compression_compressjson_headless(*h, n, packed) != err_none ||
            compression_decompressjson_headless(*packed, sysmem_handlesize(packed) - 1, back) !=
                err_none ||
            sysmem_handlesize(back) != n + 1 || std::memcmp(*back, *h, n) != 0)
            std::abort();
        sysmem_freehandle(packed);
        sysmem_freehandle(back);
    }
    sysmem_freehandle(h);
    return 0;
}
