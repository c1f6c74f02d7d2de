// Vector paths of the transform kernels.
//
// This file is compiled once per instruction-set level, with
// SORVEL_SIMD_LEVEL set to 1 (SSE2), 2 (AVX2) or 3 (AVX-512F) and the matching
// -m flags on this file alone; sorvel_kernels.cpp picks one of the three at
// run time.  Everything here except the exported entry points has internal
// linkage and no standard-library template is used, so no code built for a
// wider instruction set can be shared with, or picked by the linker for, code
// that runs on a narrower one.
//
// Bit identity with the plain path.  Vectorising never changes an operation:
// each lane performs the same sum or product on the same operands as the
// plain path does for one element, and the sign and rounding of IEEE addition
// and multiplication do not depend on operand order.  No operation is fused
// (the build uses -ffp-contract=off and this file never calls an FMA
// intrinsic) and doubles are never widened.  What differs from the plain path
// is only the order in which independent operations run and where
// intermediate values are kept.
//
// The transform of n = 2^m points runs in two phases.
//
// Phase A reads the input in bit-reversed order without moving it first: the
// points of block c (of B points, after reversal) sit at x[rev(e) n/B +
// rev(c)], so W blocks whose reversed numbers are W consecutive integers have
// their point e in W consecutive doubles.  One vector load fetches point e of
// W blocks, one block per lane; the first pass and the first radix-4 stage
// run lane by lane with no shuffling at all, and W x W transpositions write
// the blocks, now in natural order, to a work array on the stack.
//
// Phase B runs the remaining stages with the lanes over consecutive butterfly
// indices i: F[d] = x[s + i + d] is a plain vector load and G[d] = x[s + k1 -
// i + d] a reversed one (in a stage whose kx is W a block is one vector per
// quarter, see whole_block_butterflies).  The last stage writes back to the
// caller's array.
// Its sines and cosines are needed in the natural order of i; they are built
// level by level (see twiddle_ladder), which gives the very values the
// sequential recurrence gives, since every value of the recurrence depends
// only on the two coarser values it is the mean of.

#include "sorvel_kernels.h"

#include <immintrin.h>

#if !defined(SORVEL_SIMD_LEVEL)
#error "SORVEL_SIMD_LEVEL must be set to 1, 2 or 3"
#elif SORVEL_SIMD_LEVEL == 1
#define SORVEL_LEVEL_NAME(fn) sse2_##fn
#elif SORVEL_SIMD_LEVEL == 2
#if !defined(__AVX2__)
#error "the AVX2 level needs -mavx2"
#endif
#define SORVEL_LEVEL_NAME(fn) avx2_##fn
#elif SORVEL_SIMD_LEVEL == 3
#if !defined(__AVX512F__)
#error "the AVX-512 level needs -mavx512f"
#endif
#define SORVEL_LEVEL_NAME(fn) avx512_##fn
#else
#error "unknown SORVEL_SIMD_LEVEL"
#endif

// Every product and sum is rounded on its own: the build passes
// -ffp-contract=off, and clang is told here as well.  (AVX-512F has fused
// instructions of its own; only contraction or an explicit intrinsic would
// emit them, and neither happens in this file.)
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

#define SORVEL_INLINE inline __attribute__((always_inline))

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtHalf = 0.7071067811865476;

constexpr int kMaxLog = 12;                      // n up to 4096
constexpr int kMaxN = 1 << kMaxLog;
constexpr int kLadderSize = (kMaxN >> 3) + 1;    // angles 0 to pi/4 of the last stage

// ---------------------------------------------------------------------------
// Vectors of W doubles.  The arithmetic uses the compiler's vector operators
// (+, -, * lane by lane); the structs add loads, stores and the few shuffles.

struct V2 {
    typedef __m128d T;
    static constexpr int W = 2;
    static SORVEL_INLINE T load(const double *p) { return _mm_loadu_pd(p); }
    static SORVEL_INLINE void store(double *p, T v) { _mm_storeu_pd(p, v); }
    static SORVEL_INLINE T set1(double a) { return _mm_set1_pd(a); }
    // Lanes in the opposite order.
    static SORVEL_INLINE T reverse(T v) { return _mm_shuffle_pd(v, v, 1); }
    // The top lane of original, the others of computed.
    static SORVEL_INLINE T keep_top(T computed, T original) { return _mm_move_sd(original, computed); }
    // Lane 0 stays, lane t takes lane W - t (an involution).
    static SORVEL_INLINE T mirror_upper(T v) { return v; }
    // Lane 0 of bottom, the others of rest.
    static SORVEL_INLINE T take_bottom(T rest, T bottom) { return _mm_move_sd(rest, bottom); }
    // r[l] lane t becomes r[t] lane l.
    static SORVEL_INLINE void transpose(T *r) {
        const T a = _mm_unpacklo_pd(r[0], r[1]);
        const T b = _mm_unpackhi_pd(r[0], r[1]);
        r[0] = a;
        r[1] = b;
    }
    // lo = a0 b0 a1 b1 ..., hi = the rest of the same interleaving.
    static SORVEL_INLINE void interleave(T a, T b, T &lo, T &hi) {
        lo = _mm_unpacklo_pd(a, b);
        hi = _mm_unpackhi_pd(a, b);
    }
};

#if SORVEL_SIMD_LEVEL >= 2
struct V4 {
    typedef __m256d T;
    static constexpr int W = 4;
    static SORVEL_INLINE T load(const double *p) { return _mm256_loadu_pd(p); }
    static SORVEL_INLINE void store(double *p, T v) { _mm256_storeu_pd(p, v); }
    static SORVEL_INLINE T set1(double a) { return _mm256_set1_pd(a); }
    static SORVEL_INLINE T reverse(T v) { return _mm256_permute4x64_pd(v, 0x1B); }
    static SORVEL_INLINE T keep_top(T computed, T original) { return _mm256_blend_pd(computed, original, 0x8); }
    static SORVEL_INLINE T mirror_upper(T v) { return _mm256_permute4x64_pd(v, 0x6C); }
    static SORVEL_INLINE T take_bottom(T rest, T bottom) { return _mm256_blend_pd(rest, bottom, 0x1); }
    static SORVEL_INLINE void transpose(T *r) {
        const T t0 = _mm256_unpacklo_pd(r[0], r[1]);
        const T t1 = _mm256_unpackhi_pd(r[0], r[1]);
        const T t2 = _mm256_unpacklo_pd(r[2], r[3]);
        const T t3 = _mm256_unpackhi_pd(r[2], r[3]);
        r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    static SORVEL_INLINE void interleave(T a, T b, T &lo, T &hi) {
        const T l = _mm256_unpacklo_pd(a, b);
        const T h = _mm256_unpackhi_pd(a, b);
        lo = _mm256_permute2f128_pd(l, h, 0x20);
        hi = _mm256_permute2f128_pd(l, h, 0x31);
    }
};
#endif

#if SORVEL_SIMD_LEVEL >= 3
// GCC 12 builds the plain AVX-512 shuffles on an "undefined" register that its
// own uninitialised-use warning then reports; the masked forms with every lane
// selected are the same instructions without that register.
struct V8 {
    typedef __m512d T;
    static constexpr int W = 8;
    static SORVEL_INLINE T load(const double *p) { return _mm512_loadu_pd(p); }
    static SORVEL_INLINE void store(double *p, T v) { _mm512_storeu_pd(p, v); }
    static SORVEL_INLINE T set1(double a) { return _mm512_set1_pd(a); }
    static SORVEL_INLINE T reverse(T v) {
        return _mm512_mask_permutexvar_pd(v, 0xFF, _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), v);
    }
    static SORVEL_INLINE T keep_top(T computed, T original) {
        return _mm512_mask_blend_pd(0x80, computed, original);
    }
    static SORVEL_INLINE T mirror_upper(T v) {
        return _mm512_mask_permutexvar_pd(v, 0xFF, _mm512_set_epi64(1, 2, 3, 4, 5, 6, 7, 0), v);
    }
    static SORVEL_INLINE T take_bottom(T rest, T bottom) { return _mm512_mask_blend_pd(0x01, rest, bottom); }
    static SORVEL_INLINE T unpacklo(T a, T b) { return _mm512_mask_unpacklo_pd(a, 0xFF, a, b); }
    static SORVEL_INLINE T unpackhi(T a, T b) { return _mm512_mask_unpackhi_pd(a, 0xFF, a, b); }
    // 128-bit quarters 0 and 2 of a, then of b; or quarters 1 and 3.
    static SORVEL_INLINE T even_quarters(T a, T b) { return _mm512_mask_shuffle_f64x2(a, 0xFF, a, b, 0x88); }
    static SORVEL_INLINE T odd_quarters(T a, T b) { return _mm512_mask_shuffle_f64x2(a, 0xFF, a, b, 0xDD); }
    static SORVEL_INLINE void transpose(T *r) {
        const T t0 = unpacklo(r[0], r[1]);
        const T t1 = unpackhi(r[0], r[1]);
        const T t2 = unpacklo(r[2], r[3]);
        const T t3 = unpackhi(r[2], r[3]);
        const T t4 = unpacklo(r[4], r[5]);
        const T t5 = unpackhi(r[4], r[5]);
        const T t6 = unpacklo(r[6], r[7]);
        const T t7 = unpackhi(r[6], r[7]);
        const T u0 = even_quarters(t0, t2);
        const T u1 = odd_quarters(t0, t2);
        const T u2 = even_quarters(t1, t3);
        const T u3 = odd_quarters(t1, t3);
        const T u4 = even_quarters(t4, t6);
        const T u5 = odd_quarters(t4, t6);
        const T u6 = even_quarters(t5, t7);
        const T u7 = odd_quarters(t5, t7);
        r[0] = even_quarters(u0, u4);
        r[4] = odd_quarters(u0, u4);
        r[2] = even_quarters(u1, u5);
        r[6] = odd_quarters(u1, u5);
        r[1] = even_quarters(u2, u6);
        r[5] = odd_quarters(u2, u6);
        r[3] = even_quarters(u3, u7);
        r[7] = odd_quarters(u3, u7);
    }
    static SORVEL_INLINE void interleave(T a, T b, T &lo, T &hi) {
        lo = _mm512_permutex2var_pd(a, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), b);
        hi = _mm512_permutex2var_pd(a, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), b);
    }
};
#endif

// ---------------------------------------------------------------------------
// The butterflies, for one double or a vector of them.  F0..F3 stand for
// F[0], F[k1], F[k2], F[k3] and G0..G3 likewise.

// Index 0: the angle 0.
template <class T>
SORVEL_INLINE void butterfly_zero(T &F0, T &F1, T &F2, T &F3) {
    const T f1 = F0 - F1;
    const T f0 = F0 + F1;
    const T f3 = F2 - F3;
    const T f2 = F2 + F3;
    F2 = f0 - f2;
    F0 = f0 + f2;
    F3 = f1 - f3;
    F1 = f1 + f3;
}

// Index kx: the angle pi / 4.
template <class T>
SORVEL_INLINE void butterfly_quarter(T &G0, T &G1, T &G2, T &G3, T r2) {
    const T g0 = G0 + G1;
    const T g1 = G0 - G1;
    const T g2 = r2 * G2;
    const T g3 = r2 * G3;
    G2 = g0 - g2;
    G0 = g0 + g2;
    G3 = g1 - g3;
    G1 = g1 + g3;
}

// Index i, with c1 and s1 the cosine and sine of pi i / (2 k1) and c2, s2
// those of twice that angle.
template <class T>
SORVEL_INLINE void butterfly(T &F0, T &F1, T &F2, T &F3, T &G0, T &G1, T &G2, T &G3,
                             T s1, T c1, T s2, T c2) {
    T v = F1 * s2 - G1 * c2;
    T u = F1 * c2 + G1 * s2;
    const T f1 = F0 - u;
    const T f0 = F0 + u;
    const T g1 = G0 - v;
    const T g0 = G0 + v;

    v = F3 * s2 - G3 * c2;
    u = F3 * c2 + G3 * s2;
    const T f3 = F2 - u;
    const T f2 = F2 + u;
    const T g3 = G2 - v;
    const T g2 = G2 + v;

    v = f2 * s1 - g3 * c1;
    u = f2 * c1 + g3 * s1;
    F2 = f0 - u;
    F0 = f0 + u;
    G3 = g1 - v;
    G1 = g1 + v;

    v = g2 * c1 - f3 * s1;
    u = g2 * s1 + f3 * c1;
    G2 = g0 - u;
    G0 = g0 + u;
    F3 = f1 - v;
    F1 = f1 + v;
}

// The pair step that ends the real forward transform, for a (element i, below
// n/2) and b (element n - i): b becomes half their difference, a half their
// sum.
template <class T>
SORVEL_INLINE void halve_pair(T &a, T &b, T half) {
    const T d = (a - b) * half;
    a = (a + b) * half;
    b = d;
}

// ---------------------------------------------------------------------------
// Sines and cosines.

// One stage's sines and cosines by the sequential recurrence, for the short
// stages of phase A: s1[i], c1[i] for i = 1 to kx - 1.
void recurrence_twiddles(int k, double *s1, double *c1) {
    double ws[20];
    double wc[20];
    ws[0] = 1.0;
    ws[1] = kSqrtHalf;
    wc[0] = 0.0;
    wc[1] = kSqrtHalf;
    for (int e = 2; e <= k; ++e) {
        ws[e] = sorvel_sin_table[e];
        wc[e] = sorvel_cos_table[e];
    }
    const int kx = 1 << (k - 1);
    for (int i = 1; i < kx; ++i) {
        const int z = __builtin_ctz(static_cast<unsigned>(i));
        const int idx = k - z;
        s1[i] = ws[idx];
        c1[i] = wc[idx];
        int j = z + 2;
        while ((i >> j) & 1) ++j;
        const int jj = k - j;
        const double h = sorvel_half_secant_table[idx];
        ws[idx] = h * (ws[idx - 1] + ws[jj]);
        wc[idx] = h * (wc[idx - 1] + wc[jj]);
    }
}

// The sines (or cosines) of the angles pi a / 2^(L+1), a = 0 to 2^(L-1), that
// is from 0 to pi/4, in natural order: the angles of stage L.
//
// In the recurrence the value for an angle with odd a at level L is set
// once, from the half secant of level L and the values for a - 1 and a + 1,
// which are angles of coarser levels; the first odd angle of each level comes
// from the table.  Built level on level, each value is the same product of
// the same sum.  Going up a level keeps the old values at the even positions
// and puts the means between them; it runs in place from the top down.
// Entry 0 (the angle 0) is never used.
template <class V>
struct twiddle_ladder {
    double *values;
    const double *table;
    int level;

    twiddle_ladder(double *storage, const double *first_of_level, double quarter)
        : values(storage), table(first_of_level), level(1) {
        values[0] = 0.0;
        values[1] = quarter;
    }

    void raise_to(int target) {
        while (level < target) raise();
    }

    void raise() {
        typedef typename V::T T;
        constexpr int W = V::W;
        const int L = level + 1;
        const int half = 1 << (L - 2);  // the old top index
        const double h = sorvel_half_secant_table[L];
        double *g = values;
        g[2 * half] = g[half];
        if (half >= 2 * W) {
            const T hv = V::set1(h);
            for (int c0 = half - W; c0 >= 0; c0 -= W) {
                const T a = V::load(g + c0);
                const T b = V::load(g + c0 + 1);
                const T mean = hv * (a + b);
                T lo, hi;
                V::interleave(a, mean, lo, hi);
                V::store(g + 2 * c0, lo);
                V::store(g + 2 * c0 + W, hi);
            }
        } else {
            for (int c = half - 1; c >= 0; --c) {
                const double a = g[c];
                const double b = g[c + 1];
                g[2 * c + 1] = h * (a + b);
                g[2 * c] = a;
            }
        }
        g[1] = table[L];
        level = L;
    }
};

// ---------------------------------------------------------------------------
// Phase A.

constexpr int bit_reverse(int v, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
    return r;
}

template <int kLog>
struct reversal_table {
    int at[1 << kLog];
    constexpr reversal_table() : at() {
        for (int e = 0; e < (1 << kLog); ++e) at[e] = bit_reverse(e, kLog);
    }
};

// Sines and cosines of the one stage inside phase A (k = 2 or 3), for
// i = 1 .. kx - 1.
struct first_stage_twiddles {
    double s1[4];
    double c1[4];
    double s2[4];
    double c2[4];

    explicit first_stage_twiddles(int k) {
        recurrence_twiddles(k, s1, c1);
        for (int i = 1; i < (1 << (k - 1)); ++i) {
            c2[i] = c1[i] * c1[i] - s1[i] * s1[i];
            s2[i] = (s1[i] * c1[i]) * 2.0;
        }
    }
};

// The first pass on one set of four points (m even) or eight (m odd).
template <class T>
SORVEL_INLINE void first_pass_four(T *p) {
    const T f0 = p[0] + p[1];
    const T f1 = p[0] - p[1];
    const T f2 = p[2] + p[3];
    const T f3 = p[2] - p[3];
    p[0] = f0 + f2;
    p[2] = f0 - f2;
    p[1] = f1 + f3;
    p[3] = f1 - f3;
}

template <class T>
SORVEL_INLINE void first_pass_eight(T *p, T r2) {
    const T d1 = p[0] - p[1];
    const T p1 = p[0] + p[1];
    const T d2 = p[2] - p[3];
    const T p2 = p[2] + p[3];
    const T d3 = p[4] - p[5];
    const T p3 = p[4] + p[5];
    const T d4 = p[6] - p[7];
    const T p4 = p[6] + p[7];
    const T f0 = p1 + p2;
    const T f1 = p1 - p2;
    const T g0 = d1 + d2;
    const T g1 = d1 - d2;
    const T f2 = p3 + p4;
    const T f3 = p3 - p4;
    const T g2 = r2 * d3;
    const T g3 = r2 * d4;
    p[4] = f0 - f2;
    p[0] = f0 + f2;
    p[6] = f1 - f3;
    p[2] = f1 + f3;
    p[5] = g0 - g2;
    p[1] = g0 + g2;
    p[7] = g1 - g3;
    p[3] = g1 + g3;
}

// The first stage (k = 2 for m even, 3 for m odd) over B points in the lane
// layout, fully unrolled so that every index is a constant.
template <class V, int B, int k>
SORVEL_INLINE void lane_stage(typename V::T *v, const first_stage_twiddles &tw) {
    typedef typename V::T T;
    constexpr int k1 = 1 << k;
    constexpr int k2 = 2 * k1;
    constexpr int k3 = 3 * k1;
    constexpr int kx = k1 >> 1;
    static_assert(B == 4 * k1, "one block");
    const T r2 = V::set1(kSqrt2);
    butterfly_zero(v[0], v[k1], v[k2], v[k3]);
    butterfly_quarter(v[kx], v[kx + k1], v[kx + k2], v[kx + k3], r2);
#pragma GCC unroll 4
    for (int i = 1; i < kx; ++i) {
        const T s1 = V::set1(tw.s1[i]);
        const T c1 = V::set1(tw.c1[i]);
        const T s2 = V::set1(tw.s2[i]);
        const T c2 = V::set1(tw.c2[i]);
        T *f = v + i;
        T *g = v + k1 - i;
        butterfly(f[0], f[k1], f[k2], f[k3], g[0], g[k1], g[k2], g[k3], s1, c1, s2, c2);
    }
}

// Phase A for n = 2^m points: reads x in bit-reversed order, writes work in
// natural order, every block of B points through the first pass and, when
// B is 16 (m even) or 32 (m odd), the first stage.  The B vectors of a group
// stay in registers from load to store.
template <class V, int kLogB>
void phase_a(const double *x, double *work, int m) {
    typedef typename V::T T;
    constexpr int W = V::W;
    constexpr int B = 1 << kLogB;
    constexpr int kParity = kLogB & 1;
    constexpr bool kWithStage = kLogB >= 4;
    static_assert(kLogB >= 2 && kLogB <= 5, "phase A covers the first pass and at most one stage");
    static_assert(B >= W, "a block must fill the lanes of whole vectors");
    constexpr int kLogW = W == 8 ? 3 : W == 4 ? 2 : 1;
    static constexpr reversal_table<kLogB> kRev;
    static constexpr reversal_table<kLogW> kRevLane;

    const first_stage_twiddles tw(kWithStage ? kParity + 2 : 1);
    const T r2 = V::set1(kSqrt2);
    const int log_cols = m - kLogB;  // n / B = 2^log_cols
    const int group_bits = log_cols - kLogW;
    const int groups = 1 << group_bits;

    for (int g = 0; g < groups; ++g) {
        T v[B];
        const double *src = x + g * W;
#pragma GCC unroll 32
        for (int e = 0; e < B; ++e) v[e] = V::load(src + (kRev.at[e] << log_cols));

        if (kParity == 0) {
#pragma GCC unroll 8
            for (int b = 0; b < B; b += 4) first_pass_four(v + b);
        } else {
#pragma GCC unroll 4
            for (int b = 0; b < B; b += 8) first_pass_eight(v + b, r2);
        }
        if constexpr (kWithStage) lane_stage<V, B, kParity + 2>(v, tw);

        // Lane l holds block bit_reverse(g W + l) = cg + rev(l) * groups.
        const int cg = bit_reverse(g, group_bits);
        double *dst[W];
        for (int l = 0; l < W; ++l) dst[l] = work + (cg + kRevLane.at[l] * groups) * B;
#pragma GCC unroll 8
        for (int t = 0; t < B; t += W) {
            T r[W];
#pragma GCC unroll 8
            for (int l = 0; l < W; ++l) r[l] = v[t + l];
            V::transpose(r);
#pragma GCC unroll 8
            for (int l = 0; l < W; ++l) V::store(dst[l] + t, r[l]);
        }
    }
}

// ---------------------------------------------------------------------------
// Phase B.

// The butterflies i0 .. i0 + W - 1 of one block (in, out: the block start).
// kKeepTop: the top lane is i = kx, which is not a butterfly of this kind (F
// and G would both be the points at kx); that lane is written back as it was
// read and done by butterfly_quarter afterwards.  kHalvePairs: the last stage
// of the real forward transform, which also does the pair step that follows
// the Hartley transform while the results are in registers (element i and
// element n - i always meet in one butterfly of that stage).
template <class V, bool kHalvePairs, bool kKeepTop>
SORVEL_INLINE void vector_butterflies(const double *in, double *out, int i0, int k1,
                                      typename V::T s1, typename V::T c1,
                                      typename V::T s2, typename V::T c2) {
    typedef typename V::T T;
    constexpr int W = V::W;
    const int k2 = 2 * k1;
    const int k3 = 3 * k1;
    const int gi = k1 - i0 - (W - 1);
    const T F0 = V::load(in + i0);
    const T F1 = V::load(in + i0 + k1);
    const T F2 = V::load(in + i0 + k2);
    const T F3 = V::load(in + i0 + k3);
    const T G0 = V::reverse(V::load(in + gi));
    const T G1 = V::reverse(V::load(in + gi + k1));
    const T G2 = V::reverse(V::load(in + gi + k2));
    const T G3 = V::reverse(V::load(in + gi + k3));

    T f0 = F0, f1 = F1, f2 = F2, f3 = F3;
    T g0 = G0, g1 = G1, g2 = G2, g3 = G3;
    butterfly(f0, f1, f2, f3, g0, g1, g2, g3, s1, c1, s2, c2);

    if (kHalvePairs) {
        // Pairs (i, n - i): (F0, G3), (F1, G2), (G1, F2), (G0, F3).
        const T half = V::set1(0.5);
        halve_pair(f0, g3, half);
        halve_pair(f1, g2, half);
        halve_pair(g1, f2, half);
        halve_pair(g0, f3, half);
    }

    if (kKeepTop) {
        f0 = V::keep_top(f0, F0);
        f1 = V::keep_top(f1, F1);
        f2 = V::keep_top(f2, F2);
        f3 = V::keep_top(f3, F3);
        g0 = V::keep_top(g0, G0);
        g1 = V::keep_top(g1, G1);
        g2 = V::keep_top(g2, G2);
        g3 = V::keep_top(g3, G3);
    }

    V::store(out + i0, f0);
    V::store(out + i0 + k1, f1);
    V::store(out + i0 + k2, f2);
    V::store(out + i0 + k3, f3);
    V::store(out + gi, V::reverse(g0));
    V::store(out + gi + k1, V::reverse(g1));
    V::store(out + gi + k2, V::reverse(g2));
    V::store(out + gi + k3, V::reverse(g3));
}

// A whole block of a stage whose kx equals W.  Then F[d] for i = 0 .. W - 1
// is one vector at d k1, and the vector at d k1 + kx holds the point at kx
// in lane 0 and G[d] for i = W - 1 .. 1 in lanes 1 .. W - 1; mirrored, lane
// i is the partner of lane i of the F vector.  Lane 0 runs the general
// butterfly too, on F = the points at 0 and G = the points at kx, but takes
// its results from butterfly_zero and butterfly_quarter instead.
template <class V, bool kHalvePairs>
SORVEL_INLINE void whole_block_butterflies(const double *in, double *out, int k1, typename V::T s1,
                                           typename V::T c1, typename V::T s2, typename V::T c2) {
    typedef typename V::T T;
    constexpr int W = V::W;
    const int k2 = 2 * k1;
    const int k3 = 3 * k1;
    T f0 = V::load(in);
    T f1 = V::load(in + k1);
    T f2 = V::load(in + k2);
    T f3 = V::load(in + k3);
    T g0 = V::mirror_upper(V::load(in + W));
    T g1 = V::mirror_upper(V::load(in + W + k1));
    T g2 = V::mirror_upper(V::load(in + W + k2));
    T g3 = V::mirror_upper(V::load(in + W + k3));

    T z0 = f0, z1 = f1, z2 = f2, z3 = f3;
    butterfly_zero(z0, z1, z2, z3);
    T q0 = g0, q1 = g1, q2 = g2, q3 = g3;
    butterfly_quarter(q0, q1, q2, q3, V::set1(kSqrt2));
    butterfly(f0, f1, f2, f3, g0, g1, g2, g3, s1, c1, s2, c2);

    if (kHalvePairs) {
        const T half = V::set1(0.5);
        halve_pair(f0, g3, half);
        halve_pair(f1, g2, half);
        halve_pair(g1, f2, half);
        halve_pair(g0, f3, half);
        // 0 and n/2 stay; k1 with 3 k1, kx with n - kx, kx + k1 with
        // kx + 2 k1.
        halve_pair(z1, z3, half);
        halve_pair(q0, q3, half);
        halve_pair(q1, q2, half);
    }

    V::store(out, V::take_bottom(f0, z0));
    V::store(out + k1, V::take_bottom(f1, z1));
    V::store(out + k2, V::take_bottom(f2, z2));
    V::store(out + k3, V::take_bottom(f3, z3));
    V::store(out + W, V::mirror_upper(V::take_bottom(g0, q0)));
    V::store(out + W + k1, V::mirror_upper(V::take_bottom(g1, q1)));
    V::store(out + W + k2, V::mirror_upper(V::take_bottom(g2, q2)));
    V::store(out + W + k3, V::mirror_upper(V::take_bottom(g3, q3)));
}

// One radix-4 stage over all blocks of n points, lanes over the index i.
// Reads src, writes dst (the same array or not).  kx must be at least W.
template <class V, bool kHalvePairs>
void radix4_stage(const double *src, double *dst, int n, int k, const double *sines, const double *cosines) {
    typedef typename V::T T;
    constexpr int W = V::W;
    const int k1 = 1 << k;
    const int k2 = 2 * k1;
    const int k3 = 3 * k1;
    const int k4 = 4 * k1;
    const int kx = k1 >> 1;
    const T two = V::set1(2.0);

    if (kx == W) {
        // Lane 0 (the angle 0) of these sines and cosines is never used.
        const T s1 = V::load(sines);
        const T c1 = V::load(cosines);
        const T c2 = c1 * c1 - s1 * s1;
        const T s2 = (s1 * c1) * two;
        for (int s = 0; s < n; s += k4)
            whole_block_butterflies<V, kHalvePairs>(src + s, dst + s, k1, s1, c1, s2, c2);
        return;
    }

    // i = 1 .. kx - 1 in vectors of W, the sines and cosines worked out once
    // for all blocks; the last vector reaches i = kx.
    int i0 = 1;
    for (;; i0 += W) {
        const T s1 = V::load(sines + i0);
        const T c1 = V::load(cosines + i0);
        const T c2 = c1 * c1 - s1 * s1;
        const T s2 = (s1 * c1) * two;
        if (i0 + W > kx) {
            for (int s = 0; s < n; s += k4)
                vector_butterflies<V, kHalvePairs, true>(src + s, dst + s, i0, k1, s1, c1, s2, c2);
            break;
        }
        for (int s = 0; s < n; s += k4)
            vector_butterflies<V, kHalvePairs, false>(src + s, dst + s, i0, k1, s1, c1, s2, c2);
    }

    for (int s = 0; s < n; s += k4) {
        const double *in = src + s;
        double *out = dst + s;
        double F0 = in[0], F1 = in[k1], F2 = in[k2], F3 = in[k3];
        butterfly_zero(F0, F1, F2, F3);
        double G0 = in[kx], G1 = in[kx + k1], G2 = in[kx + k2], G3 = in[kx + k3];
        butterfly_quarter(G0, G1, G2, G3, kSqrt2);
        if (kHalvePairs) {
            // 0 and n/2 stay; k1 with 3 k1, kx with n - kx, kx + k1 with
            // kx + 2 k1.
            halve_pair(F1, F3, 0.5);
            halve_pair(G0, G3, 0.5);
            halve_pair(G1, G2, 0.5);
        }
        out[0] = F0;
        out[k1] = F1;
        out[k2] = F2;
        out[k3] = F3;
        out[kx] = G0;
        out[kx + k1] = G1;
        out[kx + k2] = G2;
        out[kx + k3] = G3;
    }
}

// The stage with the widest vectors its kx allows.
template <bool kHalvePairs>
void radix4_stage_fit(const double *src, double *dst, int n, int k, const double *sines, const double *cosines) {
    [[maybe_unused]] const int kx = 1 << (k - 1);
#if SORVEL_SIMD_LEVEL >= 3
    if (kx >= 8) return radix4_stage<V8, kHalvePairs>(src, dst, n, k, sines, cosines);
#endif
#if SORVEL_SIMD_LEVEL >= 2
    if (kx >= 4) return radix4_stage<V4, kHalvePairs>(src, dst, n, k, sines, cosines);
#endif
    return radix4_stage<V2, kHalvePairs>(src, dst, n, k, sines, cosines);
}

// ---------------------------------------------------------------------------
// The whole transform.

#if SORVEL_SIMD_LEVEL >= 3
typedef V8 VWide;
#elif SORVEL_SIMD_LEVEL >= 2
typedef V4 VWide;
#else
typedef V2 VWide;
#endif

// Phase A with vectors VA and blocks of 2^kLogB points, then phase B with
// the widest vectors each stage allows.
template <class VA, int kLogB>
void hartley_with(double *x, int m, bool halve_pairs) {
    const int n = 1 << m;
    alignas(64) double work[kMaxN];
    alignas(64) double sines[kLadderSize];
    alignas(64) double cosines[kLadderSize];

    phase_a<VA, kLogB>(x, work, m);

    twiddle_ladder<VWide> sine_ladder(sines, sorvel_sin_table, kSqrtHalf);
    twiddle_ladder<VWide> cosine_ladder(cosines, sorvel_cos_table, kSqrtHalf);
    const int last = m - 2;
    for (int k = kLogB; k <= last; k += 2) {
        sine_ladder.raise_to(k);
        cosine_ladder.raise_to(k);
        double *dst = k == last ? x : work;
        if (k == last && halve_pairs)
            radix4_stage_fit<true>(work, dst, n, k, sines, cosines);
        else
            radix4_stage_fit<false>(work, dst, n, k, sines, cosines);
    }
}

// Phase A takes blocks of 16 points (m even) or 32 (m odd), first pass and
// first stage, but leaves at least one stage to phase B (at n = 16 and 32 it
// does the first pass alone).  Its lanes are the widest vectors for which n
// holds a block per lane.  Measured on AVX-512, AVX2 and SSE2 against blocks
// of 4 to 128 points; bigger blocks, which need a buffer for the vectors,
// were no faster.
void hartley_fast(double *x, int m, bool halve_pairs) {
    switch (m) {
#if SORVEL_SIMD_LEVEL >= 2
    case 4: return hartley_with<V4, 2>(x, m, halve_pairs);
    case 5: return hartley_with<V4, 3>(x, m, halve_pairs);
    case 6: return hartley_with<V4, 4>(x, m, halve_pairs);
    case 7: return hartley_with<V4, 5>(x, m, halve_pairs);
    case 9: case 11: return hartley_with<VWide, 5>(x, m, halve_pairs);
    default: return hartley_with<VWide, 4>(x, m, halve_pairs);
#else
    case 4: return hartley_with<V2, 2>(x, m, halve_pairs);
    case 5: return hartley_with<V2, 3>(x, m, halve_pairs);
    case 7: case 9: case 11: return hartley_with<V2, 5>(x, m, halve_pairs);
    default: return hartley_with<V2, 4>(x, m, halve_pairs);
#endif
    }
}

int log2_of(int32_t n) {
    int m = 0;
    while ((int32_t{1} << m) < n) ++m;
    return m;
}

// ---------------------------------------------------------------------------
// Pair steps of the wrappers, element i with element n - i for i = 1 to
// n/2 - 1, lanes over i.  As in phase B the last vector reaches i = n/2, whose
// lane is written back unchanged.

template <class V>
void real_inverse_pairs(int32_t n, double *a) {
    typedef typename V::T T;
    constexpr int W = V::W;
    const int nh = n / 2;
    for (int i0 = 1; i0 < nh; i0 += W) {
        const int j0 = n - i0 - (W - 1);
        const T ai = V::load(a + i0);
        const T aj = V::reverse(V::load(a + j0));
        T new_j = ai - aj;
        T new_i = ai + aj;
        if (i0 + W > nh) {
            new_j = V::keep_top(new_j, aj);
            new_i = V::keep_top(new_i, ai);
        }
        V::store(a + j0, V::reverse(new_j));
        V::store(a + i0, new_i);
    }
}

template <class V, bool kForward>
void complex_pairs(int32_t n, double *re, double *im) {
    typedef typename V::T T;
    constexpr int W = V::W;
    const int nh = n / 2;
    const T half = V::set1(0.5);
    for (int i0 = 1; i0 < nh; i0 += W) {
        const int j0 = n - i0 - (W - 1);
        const T rei = V::load(re + i0);
        const T rej = V::reverse(V::load(re + j0));
        const T imi = V::load(im + i0);
        const T imj = V::reverse(V::load(im + j0));
        const T q = rei + rej;
        const T r = rei - rej;
        const T s = imi + imj;
        const T t = imi - imj;
        T new_rei, new_rej, new_imi, new_imj;
        if (kForward) {
            new_rei = (q + t) * half;
            new_rej = (q - t) * half;
            new_imi = (s - r) * half;
            new_imj = (s + r) * half;
        } else {
            new_rei = (q - t) * half;
            new_rej = (q + t) * half;
            new_imi = (s + r) * half;
            new_imj = (s - r) * half;
        }
        if (i0 + W > nh) {
            new_rei = V::keep_top(new_rei, rei);
            new_rej = V::keep_top(new_rej, rej);
            new_imi = V::keep_top(new_imi, imi);
            new_imj = V::keep_top(new_imj, imj);
        }
        V::store(re + i0, new_rei);
        V::store(re + j0, V::reverse(new_rej));
        V::store(im + i0, new_imi);
        V::store(im + j0, V::reverse(new_imj));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points of this level; n has been checked by the caller.

namespace sorvel_detail {

void SORVEL_LEVEL_NAME(hartley)(double *x, int32_t n) { hartley_fast(x, log2_of(n), false); }

void SORVEL_LEVEL_NAME(complex_forward)(int32_t n, double *re, double *im) {
    complex_pairs<VWide, true>(n, re, im);
    const int m = log2_of(n);
    hartley_fast(re, m, false);
    hartley_fast(im, m, false);
}

void SORVEL_LEVEL_NAME(complex_inverse)(int32_t n, double *re, double *im) {
    const int m = log2_of(n);
    hartley_fast(re, m, false);
    hartley_fast(im, m, false);
    complex_pairs<VWide, false>(n, re, im);
}

void SORVEL_LEVEL_NAME(real_forward)(int32_t n, double *a) { hartley_fast(a, log2_of(n), true); }

void SORVEL_LEVEL_NAME(real_inverse)(int32_t n, double *a) {
    real_inverse_pairs<VWide>(n, a);
    hartley_fast(a, log2_of(n), false);
}

}  // namespace sorvel_detail
