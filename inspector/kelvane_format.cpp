// kelvane: the text of a float, shared by the text field, the number
// elements and the number layout. It needs nothing of a box.
#include "kelvane.h"

#include <string.h>

namespace {

// Room for the format the float text builds ("%.Nf").
constexpr size_t kelvane_format_size = 256;

} // namespace

int kelvane_is_nonfinite(double value)
{
    int32_t c = crt_fpclass(value);
    return (c & (fpclass_snan | fpclass_qnan | fpclass_ninf | fpclass_pinf)) != 0;
}

void kelvane_format_float(double value, char *buffer, int32_t decimals, int32_t size)
{
    // The texts that are no numbers are written whole and are final.
    int32_t c = crt_fpclass(value);
    if (c == fpclass_ninf) {
        strcpy(buffer, "-inf");
        return;
    }
    if (c == fpclass_pinf) {
        strcpy(buffer, "inf");
        return;
    }
    if (c == fpclass_qnan || c == fpclass_snan) {
        strcpy(buffer, "nan");
        return;
    }
    char format[kelvane_format_size];
    if (decimals == -1)
        strcpy(format, "%f");
    else
        snprintf_zero(format, sizeof format, "%%.%ldf", (long)decimals);
    snprintf_zero(buffer, (size_t)size, format, value);
    if (decimals == 0)
        strncat_zero(buffer, ".", (size_t)size);
    if (decimals > 0)
        return;
    // Automatic and no decimals: zeros after the point go, the point stays.
    if (strchr(buffer, '.') == NULL)
        return;
    size_t n = strlen(buffer);
    while (n > 0 && buffer[n - 1] == '0')
        buffer[--n] = '\0';
}
