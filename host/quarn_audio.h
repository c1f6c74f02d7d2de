/* QuarnAudio: the host's signal-processing interface. */
#ifndef QUARN_AUDIO_H
#define QUARN_AUDIO_H

#include "quarn_types.h"

QUARN_EXTERN_C_BEGIN

/* The object becomes a signal object with count signal inlets (the first is
 * the object's own inlet). Its instance record begins with a
 * signal_object_header. */
QUARN_API void z_dsp_setup(void *x, int16_t count);
/* The object leaves the signal chain. */
QUARN_API void z_dsp_free(void *x);
/* The class set up last accepts signal connections. */
QUARN_API void z_add_signalmethod(void);

/* A 64-bit perform routine, called once per signal vector:
 * (x, chain, inputs, input count, outputs, output count, n, flags, user data). */
typedef void (*perform64_routine)(void *x, void *chain, double **inputs, int32_t input_count,
                                  double **outputs, int32_t output_count, int32_t n,
                                  int32_t flags, void *user);

/* The "dsp64" message the host sends when audio starts:
 * (x, chain, connection flags (one 16-bit value per signal inlet, then per
 *  signal outlet, nonzero when connected), sample rate, vector size, flags). */
typedef void (*dsp64_routine)(void *x, void *chain, int16_t *count, double sample_rate,
                              int32_t vector_size, int32_t flags);

QUARN_API void dsp_add64(void *chain, void *x, method perform, int32_t flags, void *user);

QUARN_EXTERN_C_END

#endif
