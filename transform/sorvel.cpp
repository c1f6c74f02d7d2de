/* sorvel~ / isorvel~: the class, its creation rules and its messages outside
 * the audio path. The audio path (dsp64 and the perform routines) is in
 * sorvel_perform.cpp. */
#include "sorvel.h"

#include <stdio.h>

static class_record *sorvel_class;
static symbol *sorvel_forward_name;
static symbol *sorvel_inverse_name;

enum {
    sorvel_min_size = 16,
    sorvel_max_size = 4096,
    sorvel_default_size = 512
};

/* The host reads this block from the library file; the code never does.
 * Three CR LF-terminated lines, without a trailing NUL. */
#define SORVEL_PROPERTIES_TEXT "{\r\n  \"triskfactoryexternal\" : \"yes\"\r\n}\r\n"
struct sorvel_properties_block {
    char text[sizeof(SORVEL_PROPERTIES_TEXT) - 1];
};
static constexpr sorvel_properties_block sorvel_make_properties() {
    sorvel_properties_block b{};
    for (unsigned i = 0; i < sizeof b.text; ++i)
        b.text[i] = SORVEL_PROPERTIES_TEXT[i];
    return b;
}
__attribute__((section("ZIRIZOREROZODAVIDEZAD"), used))
static const sorvel_properties_block sorvel_properties = sorvel_make_properties();

const char *sorvel_name(const sorvel_instance *x) {
    return x->inverse ? sorvel_inverse_name->s_name : sorvel_forward_name->s_name;
}

static int sorvel_is_power_of_two(int32_t v) { return v >= 1 && (v & (v - 1)) == 0; }

/* The largest power of two not above v (v >= 1). */
static int32_t sorvel_floor_power_of_two(int32_t v) {
    int32_t p = 1;
    while (p <= v / 2)
        p *= 2;
    return p;
}

/* An integer creation argument, or 0 for a missing or non-integer one. */
static int32_t sorvel_int_argument(int16_t argc, atom *argv, int16_t index) {
    if (index >= argc || atom_gettype(argv + index) != atomtype_long)
        return 0;
    return atom_getlong(argv + index);
}

static void *sorvel_new(symbol *s, int16_t argc, atom *argv) {
    const int32_t inverse = s == sorvel_inverse_name ? 1 : 0;
    const char *name = inverse ? sorvel_inverse_name->s_name : sorvel_forward_name->s_name;

    int32_t size = sorvel_int_argument(argc, argv, 0);
    int32_t interval = sorvel_int_argument(argc, argv, 1);
    const int32_t phase = sorvel_int_argument(argc, argv, 2);

    if (size == 0)
        size = sorvel_default_size;
    if (interval == 0)
        interval = size;

    if (!sorvel_is_power_of_two(size) || !sorvel_is_power_of_two(interval)) {
        error("%s: power of two required for size and interval", name);
        /* Below 1 there is nothing to round down to: the range checks
         * below give such a value its floor. */
        if (size >= 1)
            size = sorvel_floor_power_of_two(size);
        if (interval >= 1)
            interval = sorvel_floor_power_of_two(interval);
    }
    if (size < sorvel_min_size) {
        error("%s: minimum size %ld", name, (long)sorvel_min_size);
        size = sorvel_min_size;
    } else if (size > sorvel_max_size) {
        error("%s: maximum size %ld", name, (long)sorvel_max_size);
        size = sorvel_max_size;
    }
    if (interval < size) {
        error("%s: interval must be at least one frame, setting to %ld", name, (long)size);
        interval = size;
    }

    sorvel_instance *x = (sorvel_instance *)newobject(sorvel_class);
    if (!x) {
        error("%s: out of memory for the object", name);
        return NULL;
    }
    x->size = size;
    x->interval = interval;
    x->phase = phase;
    x->inverse = inverse;

    z_dsp_setup(x, 2);
    outlet_new(x, "signal"); /* ramp */
    outlet_new(x, "signal"); /* imaginary output */
    outlet_new(x, "signal"); /* real output */

    double *frames = (double *)sysmem_newptr(sizeof(double) * 4 * (size_t)size);
    if (!frames) {
        error("%s: out of memory for %ld-point frames", name, (long)size);
        freeobject(x);
        return NULL;
    }
    x->in_real = frames;
    x->in_imag = frames + size;
    x->out_real = frames + 2 * size;
    x->out_imag = frames + 3 * size;
    x->in_real_pos = x->in_real;
    x->in_imag_pos = x->in_imag;
    x->out_real_pos = x->out_real;
    x->out_imag_pos = x->out_imag;

    x->countdown = 0;
    x->scale = 1.0 / (double)size;
    return x;
}

static void sorvel_free(sorvel_instance *x) {
    z_dsp_free(x);
    if (x->in_real)
        sysmem_freeptr(x->in_real);
}

static void sorvel_phase(sorvel_instance *x, int32_t phase) { x->phase = phase; }

static void sorvel_assist(sorvel_instance *x, void *box, int32_t kind, int32_t index, char *text) {
    (void)x;
    (void)box;
    if (kind == assist_inlet) {
        switch (index) {
        case 0: sprintf(text, "(signal) Real Input"); break;
        case 1: sprintf(text, "(signal) Imaginary Input"); break;
        default: break;
        }
    } else if (kind == assist_outlet) {
        switch (index) {
        case 0: sprintf(text, "(signal) Real Output"); break;
        case 1: sprintf(text, "(signal) Imaginary Output"); break;
        case 2: sprintf(text, "(signal) Ramp from 0 to Number of Points - 1"); break;
        default: break;
        }
    }
}

extern "C" QUARN_EXPORT int main(void) {
    setup(&sorvel_class, QUARN_METHOD(sorvel_new), QUARN_METHOD(sorvel_free), (int16_t)sizeof(sorvel_instance),
          NULL, argtype_list, 0);
    addmess(QUARN_METHOD(sorvel_phase), "phase", argtype_long, 0);
    addmess(QUARN_METHOD(sorvel_dsp64), "dsp64", argtype_private, 0);
    addmess(QUARN_METHOD(sorvel_assist), "assist", argtype_private, 0);
    z_add_signalmethod();
    sorvel_forward_name = gensym("sorvel~");
    sorvel_inverse_name = gensym("isorvel~");
    return 0;
}
