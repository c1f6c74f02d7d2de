/*
 * Transform kernels of the signal FFT object.
 *
 * A fast Hartley transform and four wrappers that turn it into forward and
 * inverse discrete Fourier transforms of complex and of real data.  Every
 * routine works in place on n doubles, n a power of two from 16 to 4096; for
 * any other n the arrays are left untouched.  Nothing is normalised: the
 * inverse routines return n times the inverse transform.
 *
 * The rounding of every result is fixed: the sines and cosines come from a
 * recurrence over the three tables below and every sum and product is one
 * IEEE double operation in a fixed order, never fused.  The vector paths
 * therefore give the same bits as the plain scalar path on every processor.
 *
 * None of the routines allocates; they keep their work arrays on the stack
 * (up to about 44 KiB, whatever n) and may run at the same time on different
 * arrays.
 */
#ifndef SORVEL_KERNELS_H
#define SORVEL_KERNELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* H[k] = sum over t of x[t] (cos(2 pi k t / n) + sin(2 pi k t / n)). */
void sorvel_hartley(double *x, int32_t n);

/* X[k] = sum over t of (re[t] + i im[t]) e^(-2 pi i k t / n). */
void sorvel_complex_forward(int32_t n, double *re, double *im);

/* y[t] = sum over k of (re[k] + i im[k]) e^(+2 pi i k t / n). */
void sorvel_complex_inverse(int32_t n, double *re, double *im);

/* Packed real spectrum of the real signal a: a[k] = Re X[k] for k = 0 to
 * n/2, a[k] = Im X[k] for k = n/2 + 1 to n - 1. */
void sorvel_real_forward(int32_t n, double *a);

/* n times the real signal whose packed real spectrum a holds. */
void sorvel_real_inverse(int32_t n, double *a);

/* the plain scalar path, kept for the bit-identity test and for machines without wide vectors */
void sorvel_hartley_plain(double *x, int32_t n);

/* Entry i: cos(pi / 2^(i+1)), sin(pi / 2^(i+1)) and 1 / (2 cos(pi / 2^(i+1)))
 * for i up to 15 (the half secant from entry 2 on), each the double nearest
 * the exact value; the other entries are 0.0 (entry 0 of the sines is 1.0). */
extern const double sorvel_cos_table[20], sorvel_sin_table[20], sorvel_half_secant_table[20];

/* Code paths, from the plain scalar one to the widest vectors. */
enum sorvel_kernels_path {
    SORVEL_PATH_PLAIN = 0,  /* scalar, one operation at a time: the reference */
    SORVEL_PATH_SSE2 = 1,   /* 2 doubles a vector, any x86-64 */
    SORVEL_PATH_AVX2 = 2,   /* 4 doubles a vector */
    SORVEL_PATH_AVX512 = 3  /* 8 doubles a vector (AVX-512F) */
};

/* The widest path this build and this processor can run. */
int sorvel_kernels_best_path(void);

/* The path the routines above use now.  The first call of any routine picks
 * sorvel_kernels_best_path(). */
int sorvel_kernels_path(void);

/* Makes the routines use the given path, or the widest available one below it
 * when this build or processor lacks it; returns the path now in use.  Meant
 * for tests and benchmarks; calls that are running keep the path they started
 * with. */
int sorvel_kernels_select_path(int path);

/* "plain", "sse2", "avx2", "avx512"; "unknown" for anything else. */
const char *sorvel_kernels_path_name(int path);

#ifdef __cplusplus
}
#endif

#endif /* SORVEL_KERNELS_H */
