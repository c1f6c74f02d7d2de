// The host's C runtime beyond the standard library: the classification of
// doubles that plug-ins ask for by bit.
#include "internal.h"

#include <cmath>
#include <cstring>

int32_t crt_fpclass(double value) {
    switch (std::fpclassify(value)) {
    case FP_NAN: {
        // The quiet bit is the top bit of the mantissa.
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return (bits & (uint64_t(1) << 51)) ? fpclass_qnan : fpclass_snan;
    }
    case FP_INFINITE: return std::signbit(value) ? fpclass_ninf : fpclass_pinf;
    case FP_ZERO: return std::signbit(value) ? fpclass_nzero : fpclass_pzero;
    case FP_SUBNORMAL: return std::signbit(value) ? fpclass_nsubnormal : fpclass_psubnormal;
    default: return std::signbit(value) ? fpclass_nnormal : fpclass_pnormal;
    }
}
