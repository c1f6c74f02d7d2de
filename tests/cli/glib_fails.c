/* Preloaded into quarn by a cli case: GLib fails, as it fails when memory
 * runs out, at the moment a chosen text is given to pango, so that a case
 * can see what quarn says then without starving the whole process.
 *
 *   GLIB_FAILS_ON=TEXT     the text (set as a layout's whole text) at which
 *                          GLib fails
 *   GLIB_FAILS_WITH=TEXT   fail with this fatal error instead of a failed
 *                          allocation, logged the structured way (GLib's
 *                          allocator logs the other way, through g_log)
 *
 * The allocation is a real one, of a size no machine has, so GLib's own
 * allocator reports it and ends the process as it does for any block it
 * cannot get. */
#define _GNU_SOURCE
#include <pango/pango.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

void pango_layout_set_text(PangoLayout *layout, const char *text, int length) {
    void (*set_text)(PangoLayout *, const char *, int) =
        (void (*)(PangoLayout *, const char *, int))dlsym(RTLD_NEXT, "pango_layout_set_text");
    const char *fail_on = getenv("GLIB_FAILS_ON");
    if (fail_on && text && strlen(fail_on) == (length < 0 ? strlen(text) : (size_t)length) &&
        memcmp(fail_on, text, strlen(fail_on)) == 0) {
        const char *with = getenv("GLIB_FAILS_WITH");
        if (with && *with)
            g_log_structured("GLib", G_LOG_LEVEL_ERROR, "MESSAGE", "%s", with);
        g_free(g_malloc(G_MAXSSIZE));
    }
    set_text(layout, text, length);
}
