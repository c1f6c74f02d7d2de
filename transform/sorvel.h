/* The signal FFT object sorvel~ (forward) / isorvel~ (inverse): its instance
 * record and the routines its two sources share. */
#ifndef SORVEL_H
#define SORVEL_H

#include "quarn.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sorvel_instance {
    signal_object_header header;
    int32_t inverse;   /* 1 when created as isorvel~ */
    int32_t size;      /* frame size N: a power of two, 16 to 4096 */
    int32_t interval;  /* samples from one frame start to the next: a power of two >= N */
    int32_t phase;     /* requested phase in samples, as given; checked at each DSP start */
    int32_t countdown; /* chunks still to skip before the next frame is collected */
    double scale;      /* 1 / N, the factor of the inverse transforms */
    /* One buffer of 4N doubles: the frames lie in this order, each right
     * after the one before (one copy moves both input frames to both output
     * frames, one fill clears all four). */
    double *in_real;
    double *in_imag;
    double *out_real;
    double *out_imag;
    double *in_real_pos;  /* write positions in the input frames */
    double *in_imag_pos;
    double *out_real_pos; /* read positions in the output frames */
    double *out_imag_pos;
} sorvel_instance;

/* The class name the object's messages begin with. */
const char *sorvel_name(const sorvel_instance *x);

void sorvel_dsp64(sorvel_instance *x, void *chain, int16_t *count, double sample_rate, int32_t vector_size,
                  int32_t flags);

void sorvel_perform_complex(sorvel_instance *x, void *chain, double **inputs, int32_t input_count,
                            double **outputs, int32_t output_count, int32_t n, int32_t flags, void *user);
void sorvel_perform_real_in(sorvel_instance *x, void *chain, double **inputs, int32_t input_count,
                            double **outputs, int32_t output_count, int32_t n, int32_t flags, void *user);
void sorvel_perform_real(sorvel_instance *x, void *chain, double **inputs, int32_t input_count,
                         double **outputs, int32_t output_count, int32_t n, int32_t flags, void *user);

#ifdef __cplusplus
}
#endif

#endif
