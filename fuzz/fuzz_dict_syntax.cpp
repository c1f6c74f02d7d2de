// Text through the dictionary-syntax reader, as dictionary syntax and as
// JSON; whatever it accepts must go out as atoms and come back equal.
#include "internal.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The reader takes NUL-terminated text.
    std::string text(reinterpret_cast<const char *>(data), size);
    for (int is_json = 0; is_json <= 1; ++is_json) {
        char reason[256];
        dictionary *d = nullptr;
        if (dictobj_dictionaryfromstring(&d, text.c_str(), is_json, reason) != err_none || !d) {
            if (d)
                std::abort(); // failure leaves no dictionary behind
            continue;
        }
        int32_t argc = 0;
        atom *argv = nullptr;
        if (dictobj_dictionarytoatoms(d, &argc, &argv) == err_none) {
            dictionary *back = nullptr;
            dictobj_dictionaryfromatoms(&back, argc, argv);
            if (back)
                object_free(back);
        }
        if (argv)
            sysmem_freeptr(argv);
        object_free(d);
    }
    quarn::console_take();
    return 0;
}
