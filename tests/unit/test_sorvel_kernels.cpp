// Transform kernels: the five routines against direct sums, their identities,
// the tables, and every vector path against the plain path bit for bit.

#include "sorvel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::vector<int32_t> kSizes = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

// Inputs in [-1, 1) from a fixed seed.
std::vector<double> random_signal(int32_t n, uint32_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double &x : v) x = dist(gen);
    return v;
}

int log2_of(int32_t n) {
    // Returns the smallest m with 2^m >= n: 16 gives 4, 24 gives 5, and any n <= 1 gives 0.
    int m = 0;
    while ((int32_t{1} << m) < n) ++m;
    return m;
}

// Largest error a correct transform may show for inputs of magnitude at most
// 1: outputs grow like sqrt(n) and each of the log2(n) passes adds a rounding
// or two (5e-13 at n = 4096).  The worst measured cases are a pure tone, at
// about two thirds of this, and random signals, at about a fifth.  A wrong
// sine, sign, index or pairing gives errors of order 1; the rounding itself is
// pinned by the fingerprints and by the bit comparison below.
double tolerance(int32_t n) {
    // At n = 16 this is 3 · 2^-52 · 4 · 4, about 1.1e-14, so small sizes get a much tighter bound
    // than large ones.
    return 3.0 * std::ldexp(1.0, -52) * log2_of(n) * std::sqrt(static_cast<double>(n));
}

// Largest difference; infinity when a value is NaN, so that it cannot pass.
template <class Expected>
double max_abs_diff(const std::vector<double> &a, const std::vector<Expected> &b) {
    // The sum is kept in long double so that subtracting the double result from the long double
    // reference does not itself round the error away.
    long double worst = 0.0L;
    // The loop runs over the length of a and reads b at the same indices.
    for (size_t i = 0; i < a.size(); ++i) {
        const long double d = std::fabs(static_cast<long double>(a[i]) - static_cast<long double>(b[i]));
        // This check is needed because std::max(worst, NaN) returns worst when the comparison is
        // false, so a NaN would otherwise be dropped without notice.
        if (std::isnan(d)) return INFINITY;
        worst = std::max(worst, d);
    }
    return static_cast<double>(worst);
}

// cos and sin of 2 pi j / n for j = 0 .. n-1, in long double.
struct unit_circle {
    std::vector<long double> c, s;
    // The n cosines and sines are computed once, so the O(n^2) direct sums look them up instead of
    // making n^2 trig calls; long double keeps the reference well below the tolerance.
    explicit unit_circle(int32_t n) : c(static_cast<size_t>(n)), s(static_cast<size_t>(n)) {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int32_t j = 0; j < n; ++j) {
            const long double a = 2.0L * pi * j / n;
            c[static_cast<size_t>(j)] = std::cos(a);
            s[static_cast<size_t>(j)] = std::sin(a);
        }
    }
};

std::vector<long double> direct_hartley(const std::vector<double> &x) {
    const int32_t n = static_cast<int32_t>(x.size());
    const unit_circle w(n);
    std::vector<long double> out(x.size());
    for (int32_t k = 0; k < n; ++k) {
        long double sum = 0.0L;
        for (int32_t t = 0; t < n; ++t) {
            // Reducing k·t mod n picks the table entry for angle 2πkt/n because the angle repeats
            // every n steps; the product is formed in 64 bits before the reduction.
            const size_t j = static_cast<size_t>((static_cast<int64_t>(k) * t) % n);
            // cos + sin is the Hartley kernel, so the Hartley output of a real signal is a single
            // real sum.
            sum += x[static_cast<size_t>(t)] * (w.c[j] + w.s[j]);
        }
        out[static_cast<size_t>(k)] = sum;
    }
    return out;
}

// sum over t of (re[t] + i im[t]) e^(sign 2 pi i k t / n).
void direct_dft(const std::vector<double> &re, const std::vector<double> &im, int sign,
                std::vector<long double> &out_re, std::vector<long double> &out_im) {
    const int32_t n = static_cast<int32_t>(re.size());
    const unit_circle w(n);
    out_re.assign(re.size(), 0.0L);
    out_im.assign(re.size(), 0.0L);
    for (int32_t k = 0; k < n; ++k) {
        long double sr = 0.0L, si = 0.0L;
        for (int32_t t = 0; t < n; ++t) {
            const size_t j = static_cast<size_t>((static_cast<int64_t>(k) * t) % n);
            const long double c = w.c[j];
            // Only the sine is flipped, because e^(sign·iθ) = cos θ + sign·i·sin θ; -1 gives the
            // forward transform and +1 the unscaled inverse.
            const long double s = sign * w.s[j];
            const long double a = re[static_cast<size_t>(t)];
            const long double b = im[static_cast<size_t>(t)];
            // The two lines below are the complex product (a + ib)(c + is), split into its real
            // and imaginary parts.
            sr += a * c - b * s;
            si += a * s + b * c;
        }
        out_re[static_cast<size_t>(k)] = sr;
        out_im[static_cast<size_t>(k)] = si;
    }
}

// The packed real spectrum of a real signal, from its direct DFT.
std::vector<long double> packed_from(const std::vector<long double> &re, const std::vector<long double> &im) {
    const size_t n = re.size();
    std::vector<long double> out(n);
    // For n = 8 the result is Re X0..Re X4, then Im X5, Im X6, Im X7: the real parts up to the
    // middle bin, then the imaginary parts above it.
    for (size_t k = 0; k < n; ++k) out[k] = k <= n / 2 ? re[k] : im[k];
    return out;
}

// Selects a path for its scope and puts the previous one back.
class PathGuard {
public:
    // The current path is saved before the new one is selected, so the destructor puts back
    // whatever was active on entry.
    explicit PathGuard(int path) : saved_(sorvel_kernels_path()) { sorvel_kernels_select_path(path); }
    ~PathGuard() { sorvel_kernels_select_path(saved_); }
    // Copying is deleted so that the saved path is restored exactly once.
    PathGuard(const PathGuard &) = delete;
    PathGuard &operator=(const PathGuard &) = delete;

private:
    int saved_;
};

// Builds test names such as "n1024" from the size parameter.
std::string size_name(const testing::TestParamInfo<int32_t> &info) {
    std::string name = "n";
    name += std::to_string(info.param);
    return name;
}

// ---------------------------------------------------------------------------
// Against direct sums, on the path the processor gets (the fastest).

class DirectSums : public testing::TestWithParam<int32_t> {};

TEST_P(DirectSums, HartleyMatches) {
    const int32_t n = GetParam();
    // The seed is offset by n, so each size draws different data; each test uses its own base
    // seed.
    std::vector<double> x = random_signal(n, 11u + static_cast<uint32_t>(n));
    const std::vector<long double> expect = direct_hartley(x);
    sorvel_hartley(x.data(), n);
    EXPECT_LE(max_abs_diff(x, expect), tolerance(n));
}

TEST_P(DirectSums, ComplexForwardAndInverseMatch) {
    const int32_t n = GetParam();
    for (const int sign : {-1, +1}) {
        SCOPED_TRACE(sign < 0 ? "forward" : "inverse");
        // Both arrays are drawn again on each pass because the previous call overwrote them in
        // place.
        std::vector<double> re = random_signal(n, 21u + static_cast<uint32_t>(n));
        std::vector<double> im = random_signal(n, 31u + static_cast<uint32_t>(n));
        std::vector<long double> expect_re, expect_im;
        direct_dft(re, im, sign, expect_re, expect_im);
        if (sign < 0)
            sorvel_complex_forward(n, re.data(), im.data());
        else
            sorvel_complex_inverse(n, re.data(), im.data());
        EXPECT_LE(max_abs_diff(re, expect_re), tolerance(n));
        EXPECT_LE(max_abs_diff(im, expect_im), tolerance(n));
    }
}

TEST_P(DirectSums, RealForwardGivesPackedSpectrum) {
    const int32_t n = GetParam();
    std::vector<double> a = random_signal(n, 41u + static_cast<uint32_t>(n));
    std::vector<long double> re, im;
    // The real signal is treated as a complex signal with zero imaginary part, transformed with
    // sign -1, and then packed for comparison.
    direct_dft(a, std::vector<double>(a.size(), 0.0), -1, re, im);
    sorvel_real_forward(n, a.data());
    EXPECT_LE(max_abs_diff(a, packed_from(re, im)), tolerance(n));
}

TEST_P(DirectSums, RealInverseOfPackedSpectrum) {
    // A packed spectrum with every entry random is the spectrum of some real
    // signal; the inverse is the sum over k of X[k] e^(2 pi i k t / n) with
    // X[n - k] the conjugate of X[k].
    const int32_t n = GetParam();
    std::vector<double> a = random_signal(n, 51u + static_cast<uint32_t>(n));
    std::vector<double> re(a.size()), im(a.size(), 0.0);
    const size_t half = a.size() / 2;
    for (size_t k = 0; k < a.size(); ++k) {
        // Bins 0 and n/2 are their own conjugates, so they are purely real.
        if (k == 0 || k == half) {
            re[k] = a[k];
        } else if (k < half) {
            re[k] = a[k];
            im[k] = -a[a.size() - k];
        } else {
            re[k] = a[a.size() - k];
            im[k] = a[k];
        }
    }
    std::vector<long double> expect, expect_im;
    direct_dft(re, im, +1, expect, expect_im);
    sorvel_real_inverse(n, a.data());
    EXPECT_LE(max_abs_diff(a, expect), tolerance(n));
}

INSTANTIATE_TEST_SUITE_P(AllSizes, DirectSums, testing::ValuesIn(kSizes), size_name);

// ---------------------------------------------------------------------------
// Identities, on every size.

class Identities : public testing::TestWithParam<int32_t> {};

// The kernel cos + sin equals 1 at angle 0, so an impulse at t = 0 gives 1 in every bin.
TEST_P(Identities, HartleyOfImpulseIsAllOnes) {
    const int32_t n = GetParam();
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    x[0] = 1.0;
    sorvel_hartley(x.data(), n);
    EXPECT_LE(max_abs_diff(x, std::vector<double>(x.size(), 1.0)), tolerance(n));
}

TEST_P(Identities, HartleyTwiceIsNTimesInput) {
    const int32_t n = GetParam();
    // The Hartley transform is its own inverse up to a factor of n, so applying it twice and
    // dividing by n should give the input back.
    const std::vector<double> input = random_signal(n, 61u);
    std::vector<double> x = input;
    sorvel_hartley(x.data(), n);
    sorvel_hartley(x.data(), n);
    for (double &v : x) v /= n;
    EXPECT_LE(max_abs_diff(x, input), tolerance(n));
}

TEST_P(Identities, RealForwardOfTones) {
    // cos(2 pi m t / n) has Re X[m] = n/2; sin(2 pi m t / n) has
    // Im X[n - m] = n/2; everything else is zero.
    const int32_t n = GetParam();
    const long double pi = 3.141592653589793238462643383279502884L;
    // For n = 16 the tones are m = 1, 3, 4 and 7. All of them are below n/2, so for the sine, n -
    // m lies in the imaginary half of the packed layout.
    for (const int32_t m : {int32_t{1}, int32_t{3}, n / 4, n / 2 - 1}) {
        for (const bool sine : {false, true}) {
            SCOPED_TRACE(testing::Message() << (sine ? "sin" : "cos") << " m=" << m);
            std::vector<double> a(static_cast<size_t>(n));
            for (int32_t t = 0; t < n; ++t) {
                // Reducing m·t mod n before forming the angle keeps the argument in [0, 2π), so
                // the reference tone is as accurate as the table-based transform.
                const long double angle = 2.0L * pi * ((static_cast<int64_t>(m) * t) % n) / n;
                a[static_cast<size_t>(t)] = static_cast<double>(sine ? std::sin(angle) : std::cos(angle));
            }
            std::vector<double> expect(static_cast<size_t>(n), 0.0);
            // A cosine puts n/2 in Re X[m], at index m <= n/2; a sine puts n/2 in Im X[n-m], which
            // is packed above the middle.
            expect[static_cast<size_t>(sine ? n - m : m)] = n / 2.0;
            sorvel_real_forward(n, a.data());
            EXPECT_LE(max_abs_diff(a, expect), tolerance(n));
        }
    }
}

TEST_P(Identities, RoundTripsGiveNTimesInput) {
    const int32_t n = GetParam();
    {
        SCOPED_TRACE("real");
        const std::vector<double> input = random_signal(n, 71u);
        std::vector<double> a = input;
        // The inverse is unscaled, so the round trip multiplies by n; the division below undoes
        // that.
        sorvel_real_forward(n, a.data());
        sorvel_real_inverse(n, a.data());
        for (double &v : a) v /= n;
        EXPECT_LE(max_abs_diff(a, input), tolerance(n));
    }
    {
        SCOPED_TRACE("complex");
        const std::vector<double> input_re = random_signal(n, 81u);
        const std::vector<double> input_im = random_signal(n, 91u);
        std::vector<double> re = input_re, im = input_im;
        sorvel_complex_forward(n, re.data(), im.data());
        sorvel_complex_inverse(n, re.data(), im.data());
        for (double &v : re) v /= n;
        for (double &v : im) v /= n;
        EXPECT_LE(max_abs_diff(re, input_re), tolerance(n));
        EXPECT_LE(max_abs_diff(im, input_im), tolerance(n));
    }
}

TEST_P(Identities, ComplexForwardOfImpulseAndConstant) {
    const int32_t n = GetParam();
    const std::vector<double> zeros(static_cast<size_t>(n), 0.0);
    {
        SCOPED_TRACE("impulse");
        std::vector<double> re = zeros, im = zeros;
        re[0] = 1.0;
        sorvel_complex_forward(n, re.data(), im.data());
        EXPECT_LE(max_abs_diff(re, std::vector<double>(zeros.size(), 1.0)), tolerance(n));
        EXPECT_LE(max_abs_diff(im, zeros), tolerance(n));
    }
    {
        SCOPED_TRACE("constant");
        // -0.375 is exact in binary, so n·c is exact at every size and only the transform's own
        // rounding is measured.
        const double c = -0.375;
        std::vector<double> re(zeros.size(), c), im = zeros;
        sorvel_complex_forward(n, re.data(), im.data());
        std::vector<double> expect = zeros;
        expect[0] = n * c;
        EXPECT_LE(max_abs_diff(re, expect), tolerance(n));
        EXPECT_LE(max_abs_diff(im, zeros), tolerance(n));
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, Identities, testing::ValuesIn(kSizes), size_name);

// ---------------------------------------------------------------------------
// Tables.

TEST(Tables, EachEntryIsTheNearestDouble) {
    const long double pi = 3.141592653589793238462643383279502884L;
    // Each row pairs a table with the exact function its entries are compared against.
    struct Row {
        const char *name;
        const double *table;
        int first;  // entries before this one are fixed values, checked below
        long double (*exact)(long double angle);
    };
    const Row rows[] = {
        {"cos", sorvel_cos_table, 1, [](long double a) { return std::cos(a); }},
        {"sin", sorvel_sin_table, 1, [](long double a) { return std::sin(a); }},
        {"half secant", sorvel_half_secant_table, 2, [](long double a) { return 1.0L / (2.0L * std::cos(a)); }},
    };
    for (const Row &row : rows) {
        for (int i = row.first; i < 16; ++i) {
            SCOPED_TRACE(testing::Message() << row.name << " entry " << i);
            // Entry i is compared at angle π/2^(i+1): i = 1 gives π/4, i = 2 gives π/8, and i = 15
            // gives π/65536.
            const long double exact = row.exact(pi / std::ldexp(1.0L, i + 1));
            const double entry = row.table[i];
            const long double error = std::fabs(static_cast<long double>(entry) - exact);
            // No neighbouring double is closer.
            EXPECT_LE(error, std::fabs(static_cast<long double>(std::nextafter(entry, 2.0)) - exact));
            EXPECT_LE(error, std::fabs(static_cast<long double>(std::nextafter(entry, 0.0)) - exact));
        }
        // Entries 16 to 19 must be exactly zero, so each table has at least 20 entries.
        for (int i = 16; i < 20; ++i) EXPECT_EQ(row.table[i], 0.0) << row.name << " entry " << i;
    }
    // Cos 0 and sin 1 are the values at angle π/2, matching the i + 1 rule for entry 0.
    EXPECT_EQ(sorvel_cos_table[0], 0.0);
    EXPECT_EQ(sorvel_sin_table[0], 1.0);
    EXPECT_EQ(sorvel_half_secant_table[0], 0.0);
    EXPECT_EQ(sorvel_half_secant_table[1], 0.0);
}

// ---------------------------------------------------------------------------
// Sizes the routines do not take leave the arrays as they are.

TEST(Sizes, OthersLeaveArraysUntouched) {
    // These are negative, zero, small and non-power-of-two sizes, plus 8192, which is above the
    // largest size in kSizes.
    for (const int32_t n : {-16, 0, 1, 4, 8, 24, 100, 8192}) {
        SCOPED_TRACE(testing::Message() << "n=" << n);
        // The buffers hold only 32 doubles, so at n = 8192 the routines must reject the size
        // before touching any element.
        const std::vector<double> input = random_signal(32, 101u);
        std::vector<double> a = input, b = input;
        sorvel_hartley(a.data(), n);
        sorvel_hartley_plain(a.data(), n);
        sorvel_real_forward(n, a.data());
        sorvel_real_inverse(n, a.data());
        // a and b are both passed to the complex routines, so both arrays must come back
        // unchanged.
        sorvel_complex_forward(n, a.data(), b.data());
        sorvel_complex_inverse(n, a.data(), b.data());
        EXPECT_EQ(a, input);
        EXPECT_EQ(b, input);
    }
}

// ---------------------------------------------------------------------------
// Fingerprints: a 64-bit FNV-1a hash of the result bits for fixed inputs.
// They pin the rounding of every result: any change in the order of the
// operations, a fused multiply-add, a different twiddle or a wider
// intermediate changes them.  They were cross-checked against a separate
// transcription of the algorithm in another language.

uint64_t fingerprint(const std::vector<double> &a, const std::vector<double> &b = {}) {
    // These are the standard 64-bit FNV-1a offset basis and prime; XOR before multiply is what
    // makes it the 1a variant.
    uint64_t h = 0xcbf29ce484222325u;
    // By default b is empty and adds nothing, so one-array and two-array results are hashed by the
    // same function.
    for (const std::vector<double> *v : {&a, &b}) {
        for (const double d : *v) {
            unsigned char bytes[sizeof d];
            std::memcpy(bytes, &d, sizeof d);  // little-endian on every target we build for
            for (const unsigned char c : bytes) {
                h ^= c;
                h *= 0x100000001b3u;
            }
        }
    }
    return h;
}

// Exactly representable inputs in [-1, 1) that need no random generator.
std::vector<double> fixed_signal(int32_t n, int salt) {
    std::vector<double> v(static_cast<size_t>(n));
    // For t = 0 and salt 1 this gives (18 - 1001) / 1024 = -0.9599609375. The remainder lies in
    // 0..2002, so every value is a multiple of 1/1024 within [-1001/1024, 1001/1024].
    for (int32_t t = 0; t < n; ++t) v[static_cast<size_t>(t)] = ((t * 7919 + 13 * salt + 5) % 2003 - 1001) / 1024.0;
    return v;
}

// Fields are in the order the test checks them, and each holds fingerprint() of that routine's
// output at size n.
struct Fingerprints {
    int32_t n;
    uint64_t hartley, complex_forward, complex_inverse, real_forward, real_inverse;
};

// One row per size in kSizes, each compared by EXPECT_EQ in the test below.
const Fingerprints kFingerprints[] = {
    {16, 0xFD77172596BA4379u, 0xBF714D6E5A20CA81u, 0x92479ECA27F0C9A3u, 0x41B0E6497085D668u, 0x11B81E1B06AF65D7u},
    {32, 0x4AA7C301D7FBAB25u, 0x87FC07168F8D29F6u, 0x63A01A2D3C85CBFFu, 0x7CE91A714DE3D56Au, 0x96199F792889EE76u},
    {64, 0x9CA4B36335FBAB55u, 0xFA706D200B8E5D7Fu, 0xCB4DB5B5E1270D6Du, 0x361DD47E5E83D8A0u, 0x8BFE794D818E8786u},
    {128, 0x362092B886A878D6u, 0xEA30A2A8681E86E1u, 0x7C09864BD6AB1F83u, 0x0A606F82B4962285u, 0x3481DC27F5147A26u},
    {256, 0xCC542A2565DFD5CEu, 0x1C6A1B4F847F3615u, 0x4A3E379D61541664u, 0x57C34E14FAB2C1D3u, 0x95C715D1BFA255BDu},
    {512, 0x69AB5524F8B31535u, 0xD0880F6DAF417816u, 0xE40B33C2F1C188C9u, 0x4E9DFDD5CC413B7Eu, 0x6CF37A1757F36D24u},
    {1024, 0xFEB854287992F5A2u, 0x0A0F33C39B60D2EFu, 0xFC81920DEACB8718u, 0x7DB374D708F0952Bu, 0x6F58CDB81922FAA0u},
    {2048, 0x1F293B487F6EE05Cu, 0x798C27A86BAFFBFAu, 0xA42E400F6DBB6AEDu, 0xAA95407AD5B61180u, 0x23F100E5ADF28B00u},
    {4096, 0x279DB4B09F64CF80u, 0x518A21158710FED6u, 0xFF31A1EF1D9B7FDCu, 0xE7D1CA029A88B564u, 0xDFFA464AA9E7585Cu},
};

class FingerprintTest : public testing::TestWithParam<int> {};

TEST_P(FingerprintTest, ResultsKeepTheirBits) {
    const int path = GetParam();
    // Paths numbered above the best one this processor supports are skipped, so this comparison
    // treats the path constants as ordered by capability.
    if (path > sorvel_kernels_best_path()) GTEST_SKIP() << sorvel_kernels_path_name(path) << " not available here";
    PathGuard guard(path);
    for (const Fingerprints &f : kFingerprints) {
        SCOPED_TRACE(testing::Message() << "n=" << f.n);
        const int32_t n = f.n;
        std::vector<double> a = fixed_signal(n, 1);
        sorvel_hartley(a.data(), n);
        EXPECT_EQ(fingerprint(a), f.hartley) << "hartley";

        // Salt 1 feeds the real part and salt 2 the imaginary part, so the two arrays differ.
        std::vector<double> re = fixed_signal(n, 1), im = fixed_signal(n, 2);
        sorvel_complex_forward(n, re.data(), im.data());
        EXPECT_EQ(fingerprint(re, im), f.complex_forward) << "complex_forward";

        // The inputs are rebuilt because the forward call overwrote them in place.
        re = fixed_signal(n, 1);
        im = fixed_signal(n, 2);
        sorvel_complex_inverse(n, re.data(), im.data());
        EXPECT_EQ(fingerprint(re, im), f.complex_inverse) << "complex_inverse";

        a = fixed_signal(n, 1);
        sorvel_real_forward(n, a.data());
        EXPECT_EQ(fingerprint(a), f.real_forward) << "real_forward";

        a = fixed_signal(n, 1);
        sorvel_real_inverse(n, a.data());
        EXPECT_EQ(fingerprint(a), f.real_inverse) << "real_inverse";
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, FingerprintTest,
                         testing::Values(SORVEL_PATH_PLAIN, SORVEL_PATH_SSE2, SORVEL_PATH_AVX2, SORVEL_PATH_AVX512),
                         [](const testing::TestParamInfo<int> &info) { return std::string(sorvel_kernels_path_name(info.param)); });

// ---------------------------------------------------------------------------
// Vector paths against the plain path, bit for bit.

TEST(Paths, SelectionAndNames) {
    const int best = sorvel_kernels_best_path();
    EXPECT_GE(best, SORVEL_PATH_PLAIN);
    EXPECT_LE(best, SORVEL_PATH_AVX512);
    // The guard restores the path that was active before this test, after the selections below
    // change it.
    PathGuard guard(SORVEL_PATH_PLAIN);
    EXPECT_EQ(sorvel_kernels_path(), SORVEL_PATH_PLAIN);
    // A request above the highest path selects and returns the best available one, as the next
    // line confirms.
    EXPECT_EQ(sorvel_kernels_select_path(SORVEL_PATH_AVX512 + 5), best);
    EXPECT_EQ(sorvel_kernels_path(), best);
    // A negative request falls back to the plain path, and the call returns the path it selected.
    EXPECT_EQ(sorvel_kernels_select_path(-3), SORVEL_PATH_PLAIN);
    EXPECT_STREQ(sorvel_kernels_path_name(SORVEL_PATH_PLAIN), "plain");
    EXPECT_STREQ(sorvel_kernels_path_name(SORVEL_PATH_SSE2), "sse2");
    EXPECT_STREQ(sorvel_kernels_path_name(SORVEL_PATH_AVX2), "avx2");
    EXPECT_STREQ(sorvel_kernels_path_name(SORVEL_PATH_AVX512), "avx512");
    EXPECT_STREQ(sorvel_kernels_path_name(99), "unknown");
    std::printf("[          ] best path on this processor: %s\n", sorvel_kernels_path_name(best));
}

// Inputs for the bit comparison: random ones of several scales, and some that
// exercise signed zeros, subnormals, huge values and infinities.
std::vector<std::vector<double>> bit_test_inputs(int32_t n) {
    std::vector<std::vector<double>> inputs;
    // Three random inputs with seeds 1000 + n, 2000 + n and 3000 + n.
    for (uint32_t seed = 1; seed <= 3; ++seed) inputs.push_back(random_signal(n, 1000u * seed + static_cast<uint32_t>(n)));
    std::vector<double> scaled = random_signal(n, 7u);
    // Element i is scaled by 2^((i mod 97)·9 - 400), so exponents range from 2^-400 at i = 0 to
    // 2^464 at i = 96.
    for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = std::ldexp(scaled[i], static_cast<int>(i % 97) * 9 - 400);
    inputs.push_back(scaled);
    // The rest is filled with negative zero, so the sign of every zero result is compared.
    std::vector<double> special(static_cast<size_t>(n), -0.0);
    // 5e-324 is the smallest positive subnormal, and -3.0e-310 is another subnormal; sums and
    // products of 1e300 can reach infinity.
    special[1] = 5e-324;
    special[2] = -3.0e-310;
    special[static_cast<size_t>(n) / 2 + 1] = 1e300;
    special[static_cast<size_t>(n) - 3] = -1e300;
    inputs.push_back(special);
    std::vector<double> with_inf = random_signal(n, 9u);
    // For n = 16 the infinity sits at index 5; it spreads into many outputs, where the bit
    // comparison checks the infinities and NaNs produced.
    with_inf[static_cast<size_t>(n) / 4 + 1] = INFINITY;
    inputs.push_back(with_inf);
    return inputs;
}

struct Routine {
    const char *name;
    int arrays;  // 1 or 2
    // run gives all five routines one signature; one-array routines ignore b.
    void (*run)(int32_t n, double *a, double *b);
};

const Routine kRoutines[] = {
    {"hartley", 1, [](int32_t n, double *a, double *) { sorvel_hartley(a, n); }},
    {"complex_forward", 2, [](int32_t n, double *a, double *b) { sorvel_complex_forward(n, a, b); }},
    {"complex_inverse", 2, [](int32_t n, double *a, double *b) { sorvel_complex_inverse(n, a, b); }},
    {"real_forward", 1, [](int32_t n, double *a, double *) { sorvel_real_forward(n, a); }},
    {"real_inverse", 1, [](int32_t n, double *a, double *) { sorvel_real_inverse(n, a); }},
};

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    // memcmp compares representations, so -0.0 differs from 0.0 and NaNs compare equal to
    // identical NaNs, unlike operator==.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class BitIdentity : public testing::TestWithParam<int> {};

TEST_P(BitIdentity, EveryRoutineEverySizeMatchesPlainPath) {
    const int path = GetParam();
    if (path > sorvel_kernels_best_path()) GTEST_SKIP() << sorvel_kernels_path_name(path) << " not available here";

    for (const int32_t n : kSizes) {
        const std::vector<std::vector<double>> inputs = bit_test_inputs(n);
        for (size_t which = 0; which < inputs.size(); ++which) {
            const std::vector<double> &first = inputs[which];
            // The second array is the next input, wrapping around, so two-array routines see a
            // different pair each time.
            const std::vector<double> &second = inputs[(which + 1) % inputs.size()];
            for (const Routine &routine : kRoutines) {
                SCOPED_TRACE(testing::Message() << routine.name << " n=" << n << " input " << which);
                std::vector<double> plain_a = first, plain_b = second;
                {
                    // The plain reference runs in its own scope, so its guard restores the path
                    // before the fast path is selected.
                    PathGuard guard(SORVEL_PATH_PLAIN);
                    routine.run(n, plain_a.data(), plain_b.data());
                }
                std::vector<double> fast_a = first, fast_b = second;
                {
                    PathGuard guard(path);
                    // This confirms the selection took effect; since path is at most the best one,
                    // the request is not clamped.
                    ASSERT_EQ(sorvel_kernels_path(), path);
                    routine.run(n, fast_a.data(), fast_b.data());
                }
                EXPECT_TRUE(same_bits(fast_a, plain_a));
                // One-array routines are still handed b, which must come back bit for bit equal to
                // its input.
                if (routine.arrays == 2) EXPECT_TRUE(same_bits(fast_b, plain_b));
                else EXPECT_TRUE(same_bits(fast_b, second));
            }
        }
    }
}

TEST_P(BitIdentity, HartleyPlainEntryIsThePlainPath) {
    // sorvel_hartley_plain gives the plain path whatever path is selected.
    const int path = GetParam();
    if (path > sorvel_kernels_best_path()) GTEST_SKIP();
    PathGuard guard(path);
    for (const int32_t n : kSizes) {
        const std::vector<double> input = random_signal(n, 5u);
        std::vector<double> a = input, b = input;
        // Since the selected path already matches the plain path bit for bit, equality here also
        // shows the plain entry runs the same rounding.
        sorvel_hartley_plain(a.data(), n);
        sorvel_hartley(b.data(), n);
        EXPECT_TRUE(same_bits(a, b)) << "n=" << n;
    }
}

TEST_P(BitIdentity, ArraysNeedNoAlignment) {
    // The frames come from the host; nothing may assume more than the
    // alignment of a double.
    const int path = GetParam();
    if (path > sorvel_kernels_best_path()) GTEST_SKIP();
    for (const int32_t n : kSizes) {
        SCOPED_TRACE(testing::Message() << "n=" << n);
        const std::vector<double> input = random_signal(n, 13u);
        std::vector<double> expect = input;
        {
            PathGuard guard(SORVEL_PATH_PLAIN);
            sorvel_real_forward(n, expect.data());
        }
        // The data is copied to start one double into the buffer, putting the start 8 bytes away
        // from whatever alignment the vector's storage has.
        std::vector<double> buffer(input.size() + 1, 0.0);
        std::copy(input.begin(), input.end(), buffer.begin() + 1);
        {
            PathGuard guard(path);
            sorvel_real_forward(n, buffer.data() + 1);
        }
        // buffer[0] stays zero only if the routine writes nothing before the start it was given.
        EXPECT_EQ(buffer[0], 0.0);
        EXPECT_TRUE(same_bits(std::vector<double>(buffer.begin() + 1, buffer.end()), expect));
    }
}

std::string path_name(const testing::TestParamInfo<int> &info) { return sorvel_kernels_path_name(info.param); }

INSTANTIATE_TEST_SUITE_P(AllPaths, BitIdentity,
                         testing::Values(SORVEL_PATH_SSE2, SORVEL_PATH_AVX2, SORVEL_PATH_AVX512), path_name);

// ---------------------------------------------------------------------------
// Calls on different arrays at the same time do not disturb each other.

TEST(Concurrency, ThreadsOnTheirOwnArraysGetTheSameBits) {
    const int32_t n = 1024;
    const std::vector<double> input = random_signal(n, 17u);
    std::vector<double> expect = input;
    // The expected result is computed on this thread under whichever path is currently selected;
    // the threads use that same path.
    sorvel_real_forward(n, expect.data());

    constexpr int kThreads = 4;
    // Each thread counts into its own slot, so no two threads write the same element.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures shared data by reference but t by value, so each thread keeps its
        // own index after the loop moves on.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                std::vector<double> a = input;
                sorvel_real_forward(n, a.data());
                if (!same_bits(a, expect)) ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    // Joining every thread before reading the counters makes their writes visible here.
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace
