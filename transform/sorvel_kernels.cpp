// Transform kernels: tables, the plain scalar path and the choice of path.
//
// The plain path below is the reference: every sum and product in the order
// that fixes the rounding of the results.  The vector paths
// (sorvel_kernels_simd.cpp) reorganise the loops but perform exactly the same
// operations on exactly the same operands, so they return the same bits.

#include "sorvel_kernels.h"

#include <atomic>

// The tables, each entry the double nearest its exact value (worked out once
// in 113-bit arithmetic and checked against a 300-bit evaluation).
// Entry i belongs to the angle pi / 2^(i+1).
extern "C" const double sorvel_cos_table[20] = {
    0.0,
    0.70710678118654757,
    0.92387953251128674,
    0.98078528040323043,
    0.99518472667219693,
    0.99879545620517241,
    0.99969881869620425,
    0.9999247018391445,
    0.99998117528260111,
    0.99999529380957619,
    0.99999882345170188,
    0.99999970586288223,
    0.99999992646571789,
    0.99999998161642933,
    0.99999999540410733,
    0.99999999885102686,
    0.0, 0.0, 0.0, 0.0,
};

extern "C" const double sorvel_sin_table[20] = {
    1.0,
    0.70710678118654757,
    0.38268343236508978,
    0.19509032201612828,
    0.098017140329560604,
    0.049067674327418015,
    0.024541228522912288,
    0.012271538285719925,
    0.0061358846491544753,
    0.0030679567629659761,
    0.0015339801862847657,
    0.00076699031874270449,
    0.00038349518757139556,
    0.00019174759731070332,
    9.5873799095977345e-05,
    4.7936899603066881e-05,
    0.0, 0.0, 0.0, 0.0,
};

// 1 / (2 cos(pi / 2^(i+1))): the factor that turns the sum of the sines (or
// cosines) of two angles into the sine (or cosine) of their mean, when the
// angles lie pi / 2^i apart.  Entries 0 and 1 are never needed.
extern "C" const double sorvel_half_secant_table[20] = {
    0.0,
    0.0,
    0.54119610014619701,
    0.50979557910415918,
    0.50241928618815568,
    0.50060299823519627,
    0.50015063602065102,
    0.50003765191554772,
    0.50000941253588771,
    0.50000235310628605,
    0.50000058827484117,
    0.50000014706860219,
    0.50000003676714377,
    0.50000000919178555,
    0.50000000229794639,
    0.50000000057448657,
    0.0, 0.0, 0.0, 0.0,
};

// The vector paths, one set of entry points for each instruction-set level.
namespace sorvel_detail {
#define SORVEL_DECLARE_LEVEL(level)                                            \
    void level##_hartley(double *x, int32_t n);                                \
    void level##_complex_forward(int32_t n, double *re, double *im);           \
    void level##_complex_inverse(int32_t n, double *re, double *im);           \
    void level##_real_forward(int32_t n, double *a);                           \
    void level##_real_inverse(int32_t n, double *a);
#if SORVEL_HAVE_X86_SIMD
SORVEL_DECLARE_LEVEL(sse2)
SORVEL_DECLARE_LEVEL(avx2)
SORVEL_DECLARE_LEVEL(avx512)
#endif
#undef SORVEL_DECLARE_LEVEL
}  // namespace sorvel_detail

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtHalf = 0.7071067811865476;

bool valid_size(int32_t n) {
    return n >= 16 && n <= 4096 && (n & (n - 1)) == 0;
}

int log2_of(int32_t n) {
    int m = 0;
    while ((int32_t{1} << m) < n) ++m;
    return m;
}

// ---------------------------------------------------------------------------
// Plain path.

void hartley_plain(double *x, int32_t n) {
    // Bit-reversed order, with a counter that runs j through the reversed
    // values of i.
    for (int32_t i = 1, j = 0; i < n; ++i) {
        int32_t k = n >> 1;
        j ^= k;
        while ((j & k) == 0) {
            k >>= 1;
            j ^= k;
        }
        if (i > j) {
            const double t = x[i];
            x[i] = x[j];
            x[j] = t;
        }
    }

    const int m = log2_of(n);
    const int parity = m & 1;

    // First pass: consecutive sets of four (or eight) points, each turned
    // into the Hartley transform of its own points.
    if (parity == 0) {
        for (int32_t b = 0; b < n; b += 4) {
            double *p = x + b;
            const double f0 = p[0] + p[1];
            const double f1 = p[0] - p[1];
            const double f2 = p[2] + p[3];
            const double f3 = p[2] - p[3];
            p[0] = f0 + f2;
            p[2] = f0 - f2;
            p[1] = f1 + f3;
            p[3] = f1 - f3;
        }
    } else {
        for (int32_t b = 0; b < n; b += 8) {
            double *p = x + b;
            const double d1 = p[0] - p[1];
            const double p1 = p[0] + p[1];
            const double d2 = p[2] - p[3];
            const double p2 = p[2] + p[3];
            const double d3 = p[4] - p[5];
            const double p3 = p[4] + p[5];
            const double d4 = p[6] - p[7];
            const double p4 = p[6] + p[7];
            const double f0 = p1 + p2;
            const double f1 = p1 - p2;
            const double g0 = d1 + d2;
            const double g1 = d1 - d2;
            const double f2 = p3 + p4;
            const double f3 = p3 - p4;
            const double g2 = kSqrt2 * d3;
            const double g3 = kSqrt2 * d4;
            p[4] = f0 - f2;
            p[0] = f0 + f2;
            p[6] = f1 - f3;
            p[2] = f1 + f3;
            p[5] = g0 - g2;
            p[1] = g0 + g2;
            p[7] = g1 - g3;
            p[3] = g1 + g3;
        }
    }

    // Sine and cosine work arrays: entry e holds the sine (cosine) of the
    // angle pi o / 2^(e+1) for the odd o that level e needs next.
    double ws[20];
    double wc[20];
    ws[0] = 1.0;
    ws[1] = kSqrtHalf;
    wc[0] = 0.0;
    wc[1] = kSqrtHalf;

    // Radix-4 stages, each merging four Hartley transforms of k1 points into
    // one of k4 points, block by block.
    for (int k = parity + 2; (int32_t{4} << k) <= n; k += 2) {
        const int32_t k1 = int32_t{1} << k;
        const int32_t k2 = 2 * k1;
        const int32_t k3 = 3 * k1;
        const int32_t k4 = 4 * k1;
        const int32_t kx = k1 >> 1;

        // Index 0 and kx: the angles 0 and pi / 4, no multiplication but by
        // the square root of 2.
        for (int32_t s = 0; s < n; s += k4) {
            double *f = x + s;
            const double f1 = f[0] - f[k1];
            const double f0 = f[0] + f[k1];
            const double f3 = f[k2] - f[k3];
            const double f2 = f[k2] + f[k3];
            f[k2] = f0 - f2;
            f[0] = f0 + f2;
            f[k3] = f1 - f3;
            f[k1] = f1 + f3;

            double *g = x + s + kx;
            const double g0 = g[0] + g[k1];
            const double g1 = g[0] - g[k1];
            const double g2 = kSqrt2 * g[k2];
            const double g3 = kSqrt2 * g[k3];
            g[k2] = g0 - g2;
            g[0] = g0 + g2;
            g[k3] = g1 - g3;
            g[k1] = g1 + g3;
        }

        for (int e = 2; e <= k; ++e) {
            ws[e] = sorvel_sin_table[e];
            wc[e] = sorvel_cos_table[e];
        }

        for (int32_t i = 1; i < kx; ++i) {
            const int z = __builtin_ctz(static_cast<unsigned>(i));
            const int idx = k - z;
            const double s1 = ws[idx];
            const double c1 = wc[idx];

            // Move level idx on to its next angle: the mean of the angles
            // held one level down and at level jj.
            int j = z + 2;
            while ((i >> j) & 1) ++j;
            const int jj = k - j;
            const double h = sorvel_half_secant_table[idx];
            ws[idx] = h * (ws[idx - 1] + ws[jj]);
            wc[idx] = h * (wc[idx - 1] + wc[jj]);

            const double c2 = c1 * c1 - s1 * s1;
            const double s2 = (s1 * c1) * 2.0;

            for (int32_t s = 0; s < n; s += k4) {
                double *f = x + s + i;
                double *g = x + s + k1 - i;
                double v = f[k1] * s2 - g[k1] * c2;
                double u = f[k1] * c2 + g[k1] * s2;
                const double f1 = f[0] - u;
                const double f0 = f[0] + u;
                const double g1 = g[0] - v;
                const double g0 = g[0] + v;

                v = f[k3] * s2 - g[k3] * c2;
                u = f[k3] * c2 + g[k3] * s2;
                const double f3 = f[k2] - u;
                const double f2 = f[k2] + u;
                const double g3 = g[k2] - v;
                const double g2 = g[k2] + v;

                v = f2 * s1 - g3 * c1;
                u = f2 * c1 + g3 * s1;
                f[k2] = f0 - u;
                f[0] = f0 + u;
                g[k3] = g1 - v;
                g[k1] = g1 + v;

                v = g2 * c1 - f3 * s1;
                u = g2 * s1 + f3 * c1;
                g[k2] = g0 - u;
                g[0] = g0 + u;
                f[k3] = f1 - v;
                f[k1] = f1 + v;
            }
        }
    }
}

// Pair steps of the wrappers: element i with element n - i, for i from 1 to
// n/2 - 1; elements 0 and n/2 take no part.

void complex_forward_plain(int32_t n, double *re, double *im) {
    for (int32_t i = 1; i < n / 2; ++i) {
        const int32_t j = n - i;
        const double q = re[i] + re[j];
        const double r = re[i] - re[j];
        const double s = im[i] + im[j];
        const double t = im[i] - im[j];
        re[i] = (q + t) * 0.5;
        re[j] = (q - t) * 0.5;
        im[i] = (s - r) * 0.5;
        im[j] = (s + r) * 0.5;
    }
    hartley_plain(re, n);
    hartley_plain(im, n);
}

void complex_inverse_plain(int32_t n, double *re, double *im) {
    hartley_plain(re, n);
    hartley_plain(im, n);
    for (int32_t i = 1; i < n / 2; ++i) {
        const int32_t j = n - i;
        const double q = re[i] + re[j];
        const double r = re[i] - re[j];
        const double s = im[i] + im[j];
        const double t = im[i] - im[j];
        re[i] = (q - t) * 0.5;
        re[j] = (q + t) * 0.5;
        im[i] = (s + r) * 0.5;
        im[j] = (s - r) * 0.5;
    }
}

void real_forward_plain(int32_t n, double *a) {
    hartley_plain(a, n);
    for (int32_t i = 1; i < n / 2; ++i) {
        const int32_t j = n - i;
        const double ai = a[i];
        const double aj = a[j];
        a[j] = (ai - aj) * 0.5;
        a[i] = (ai + aj) * 0.5;
    }
}

void real_inverse_plain(int32_t n, double *a) {
    for (int32_t i = 1; i < n / 2; ++i) {
        const int32_t j = n - i;
        const double ai = a[i];
        const double aj = a[j];
        a[j] = ai - aj;
        a[i] = ai + aj;
    }
    hartley_plain(a, n);
}

// ---------------------------------------------------------------------------
// Choice of path.

struct kernel_set {
    void (*hartley)(double *, int32_t);
    void (*complex_forward)(int32_t, double *, double *);
    void (*complex_inverse)(int32_t, double *, double *);
    void (*real_forward)(int32_t, double *);
    void (*real_inverse)(int32_t, double *);
};

constexpr kernel_set kPlain = {hartley_plain, complex_forward_plain, complex_inverse_plain,
                               real_forward_plain, real_inverse_plain};
#if SORVEL_HAVE_X86_SIMD
#define SORVEL_LEVEL_SET(level)                                                      \
    kernel_set {                                                                     \
        sorvel_detail::level##_hartley, sorvel_detail::level##_complex_forward,      \
            sorvel_detail::level##_complex_inverse, sorvel_detail::level##_real_forward, \
            sorvel_detail::level##_real_inverse                                      \
    }
constexpr kernel_set kSse2 = SORVEL_LEVEL_SET(sse2);
constexpr kernel_set kAvx2 = SORVEL_LEVEL_SET(avx2);
constexpr kernel_set kAvx512 = SORVEL_LEVEL_SET(avx512);
#undef SORVEL_LEVEL_SET
#endif

int best_path() {
#if SORVEL_HAVE_X86_SIMD
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return SORVEL_PATH_AVX512;
    if (__builtin_cpu_supports("avx2")) return SORVEL_PATH_AVX2;
    return SORVEL_PATH_SSE2;
#else
    return SORVEL_PATH_PLAIN;
#endif
}

const kernel_set *set_for(int path) {
    switch (path) {
#if SORVEL_HAVE_X86_SIMD
    case SORVEL_PATH_SSE2: return &kSse2;
    case SORVEL_PATH_AVX2: return &kAvx2;
    case SORVEL_PATH_AVX512: return &kAvx512;
#endif
    default: return &kPlain;
    }
}

// The path in use: chosen on the first call, changed only by
// sorvel_kernels_select_path.  Two first calls racing both store the same
// value; no lock is needed on the audio thread.
std::atomic<int> g_path{-1};

int current_path() {
    int path = g_path.load(std::memory_order_relaxed);
    if (path < 0) {
        path = best_path();
        g_path.store(path, std::memory_order_relaxed);
    }
    return path;
}

const kernel_set &active() { return *set_for(current_path()); }

}  // namespace

extern "C" {

void sorvel_hartley(double *x, int32_t n) {
    if (valid_size(n)) active().hartley(x, n);
}

void sorvel_complex_forward(int32_t n, double *re, double *im) {
    if (valid_size(n)) active().complex_forward(n, re, im);
}

void sorvel_complex_inverse(int32_t n, double *re, double *im) {
    if (valid_size(n)) active().complex_inverse(n, re, im);
}

void sorvel_real_forward(int32_t n, double *a) {
    if (valid_size(n)) active().real_forward(n, a);
}

void sorvel_real_inverse(int32_t n, double *a) {
    if (valid_size(n)) active().real_inverse(n, a);
}

void sorvel_hartley_plain(double *x, int32_t n) {
    if (valid_size(n)) hartley_plain(x, n);
}

int sorvel_kernels_best_path(void) { return best_path(); }

int sorvel_kernels_path(void) { return current_path(); }

int sorvel_kernels_select_path(int path) {
    const int best = best_path();
    if (path > best) path = best;
    if (path < SORVEL_PATH_PLAIN) path = SORVEL_PATH_PLAIN;
    g_path.store(path, std::memory_order_relaxed);
    return path;
}

const char *sorvel_kernels_path_name(int path) {
    switch (path) {
    case SORVEL_PATH_PLAIN: return "plain";
    case SORVEL_PATH_SSE2: return "sse2";
    case SORVEL_PATH_AVX2: return "avx2";
    case SORVEL_PATH_AVX512: return "avx512";
    default: return "unknown";
    }
}

}  // extern "C"
