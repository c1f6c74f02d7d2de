/* sorvel~ / isorvel~ in the signal chain: "dsp64" places the frame grid and
 * picks a perform routine; the perform routines collect frames, transform a
 * frame in the call that completes it, and play the previous result out one
 * bin per sample with a ramp of bin indices.
 *
 * Work is done in chunks: min(n, N) samples, so that a frame boundary always
 * falls between chunks when n and N are powers of two. Positions are also
 * clamped to their frames, so a sample count that is no power of two (or
 * differs from the vector size) can never move one past its frame. */
#include "sorvel.h"
#include "sorvel_kernels.h"

#include <string.h>

/* The three routines differ in what they read, write and transform. */
enum sorvel_path { sorvel_path_complex, sorvel_path_real_in, sorvel_path_real };

void sorvel_dsp64(sorvel_instance *x, void *chain, int16_t *count, double sample_rate, int32_t vector_size,
                  int32_t flags) {
    (void)sample_rate;
    (void)flags;
    const int32_t n = x->size;
    const int32_t interval = x->interval;
    const int32_t v = vector_size > 0 ? vector_size : 1;
    const int32_t chunk = v < n ? v : n;

    x->in_real_pos = x->in_real;
    x->in_imag_pos = x->in_imag;
    x->out_real_pos = x->out_real;
    x->out_imag_pos = x->out_imag;
    x->countdown = 0;

    int32_t p = x->phase % interval;
    if (p % v != 0) {
        p = p > v ? p - p % v : v;
        p = p % interval;
        object_error(x, "%s: phase must be multiple of %ld, setting to %ld", sorvel_name(x), (long)v, (long)p);
    }
    /* A negative phase that is a multiple of the vector size names the same
     * grid as p + interval; that one keeps the offsets inside the frame. */
    if (p < 0)
        p += interval;

    int32_t offset;
    if (n + p < interval) {
        offset = 0;
        x->countdown = (interval - n - p) / chunk;
    } else {
        offset = n - interval + p;
        x->countdown = 0;
    }
    x->in_real_pos = x->in_real + offset;
    x->in_imag_pos = x->in_imag + offset;
    x->out_real_pos = x->out_real + offset;
    x->out_imag_pos = x->out_imag + offset;

    memset(x->in_real, 0, sizeof(double) * 4 * (size_t)n);

    const int imag_in = count && count[1] != 0;
    const int imag_out = count && count[3] != 0;
    method routine;
    if (imag_in)
        routine = QUARN_METHOD(sorvel_perform_complex);
    else if (imag_out)
        routine = QUARN_METHOD(sorvel_perform_real_in);
    else
        routine = QUARN_METHOD(sorvel_perform_real);
    dsp_add64(chain, x, routine, 0, NULL);
}

/* Fills the imaginary frame from the packed real spectrum in the real frame,
 * so that the two hold the full complex spectrum X[0] .. X[N - 1]. */
static void sorvel_unpack(int32_t n, double *re, double *im) {
    im[0] = 0.0;
    for (int32_t i = 1; i < n / 2; ++i) {
        im[i] = -re[n - i];
        im[n - i] = re[n - i];
        re[n - i] = re[i];
    }
    im[n / 2] = 0.0;
}

static void sorvel_scale(double *values, int32_t count, double scale) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = values[i] * scale;
}

/* The frame is complete: transform it in the output frames. */
static void sorvel_transform(sorvel_instance *x, enum sorvel_path path) {
    const int32_t n = x->size;
    if (path == sorvel_path_real) {
        memcpy(x->out_real, x->in_real, sizeof(double) * (size_t)n);
        if (x->inverse) {
            sorvel_real_inverse(n, x->out_real);
            sorvel_scale(x->out_real, n, x->scale);
        } else {
            sorvel_real_forward(n, x->out_real);
        }
        return;
    }
    /* Both input frames into both output frames with one copy. */
    memcpy(x->out_real, x->in_real, sizeof(double) * 2 * (size_t)n);
    if (x->inverse) {
        sorvel_complex_inverse(n, x->out_real, x->out_imag);
        sorvel_scale(x->out_real, 2 * n, x->scale);
    } else if (path == sorvel_path_complex) {
        sorvel_complex_forward(n, x->out_real, x->out_imag);
    } else {
        sorvel_real_forward(n, x->out_real);
        sorvel_unpack(n, x->out_real, x->out_imag);
    }
}

static void sorvel_perform(sorvel_instance *x, double **inputs, double **outputs, int32_t n, enum sorvel_path path) {
    const int32_t size = x->size;
    const int read_imag = path != sorvel_path_real;
    const int32_t chunk = n < size ? n : size;
    const double *in_real = inputs[0];
    const double *in_imag = read_imag ? inputs[1] : NULL;
    double *out_real = outputs[0];
    double *out_imag = read_imag ? outputs[1] : NULL;
    double *ramp = outputs[2];

    int32_t remaining = n;
    while (remaining > 0) {
        int32_t piece = remaining < chunk ? remaining : chunk;
        if (x->countdown != 0) {
            x->countdown--;
            memset(out_real, 0, sizeof(double) * (size_t)piece);
            if (out_imag)
                memset(out_imag, 0, sizeof(double) * (size_t)piece);
            memset(ramp, 0, sizeof(double) * (size_t)piece);
        } else {
            /* Never past the frame end: with n and N powers of two the
             * frame always ends on a chunk boundary and this changes
             * nothing. */
            const int32_t room = (int32_t)(x->in_real + size - x->in_real_pos);
            if (piece > room)
                piece = room;
            const size_t bytes = sizeof(double) * (size_t)piece;
            memcpy(x->in_real_pos, in_real, bytes);
            x->in_real_pos += piece;
            if (in_imag) {
                memcpy(x->in_imag_pos, in_imag, bytes);
                x->in_imag_pos += piece;
            }
            memcpy(out_real, x->out_real_pos, bytes);
            if (out_imag)
                memcpy(out_imag, x->out_imag_pos, bytes);
            double r = (double)(x->out_real_pos - x->out_real);
            for (int32_t i = 0; i < piece; ++i) {
                ramp[i] = r;
                r += 1.0;
            }
            x->out_real_pos += piece;
            x->out_imag_pos += piece;

            if (x->in_real_pos == x->in_real + size) {
                sorvel_transform(x, path);
                x->in_real_pos = x->in_real;
                x->in_imag_pos = x->in_imag;
                x->out_real_pos = x->out_real;
                x->out_imag_pos = x->out_imag;
                x->countdown = (x->interval - size) / chunk;
            }
        }
        in_real += piece;
        if (in_imag)
            in_imag += piece;
        out_real += piece;
        if (out_imag)
            out_imag += piece;
        ramp += piece;
        remaining -= piece;
    }
}

void sorvel_perform_complex(sorvel_instance *x, void *, double **inputs, int32_t, double **outputs, int32_t, int32_t n,
                            int32_t, void *) {
    sorvel_perform(x, inputs, outputs, n, sorvel_path_complex);
}

void sorvel_perform_real_in(sorvel_instance *x, void *, double **inputs, int32_t, double **outputs, int32_t, int32_t n,
                            int32_t, void *) {
    sorvel_perform(x, inputs, outputs, n, sorvel_path_real_in);
}

void sorvel_perform_real(sorvel_instance *x, void *, double **inputs, int32_t, double **outputs, int32_t, int32_t n,
                         int32_t, void *) {
    sorvel_perform(x, inputs, outputs, n, sorvel_path_real);
}
