// pango's bidi levels when fribidi runs out of memory.
//
// pango 1.50 asks fribidi for a paragraph's bidi levels into a block of one
// byte per character. When fribidi cannot allocate it returns 0, and pango
// then clears that block with the paragraph's length in bytes, not in
// characters: a text with characters of several bytes is written past the
// block, over the heap's own records (tools/pango_bidi_oom.c shows it with
// pango and fribidi alone), and the process aborts later somewhere else.
//
// So the host stands between the two: pango's call to fribidi for the
// levels is this one (a definition in the host's library comes before
// fribidi's in the process's order of look-up). It hands the call on to
// fribidi; when fribidi fails, it gives pango levels it can use (the
// paragraph's own level throughout, as if it ran one way) and counts a
// failed allocation, so that the script line it happened in reports that
// memory ran out and nothing past pango's block is written.
#include "internal.h"

#include <fribidi.h>

#include <dlfcn.h>

namespace {

using LevelsCall = FriBidiLevel (*)(const FriBidiCharType *, const FriBidiBracketType *, FriBidiStrIndex,
                                    FriBidiParType *, FriBidiLevel *);

// fribidi's own, the next definition after this one.
LevelsCall fribidi_levels() {
    static const LevelsCall call =
        reinterpret_cast<LevelsCall>(dlsym(RTLD_NEXT, "fribidi_get_par_embedding_levels_ex"));
    return call;
}

} // namespace

// (C linkage, from fribidi.h's declaration.)
FriBidiLevel fribidi_get_par_embedding_levels_ex(const FriBidiCharType *bidi_types,
                                                 const FriBidiBracketType *bracket_types, const FriBidiStrIndex len,
                                                 FriBidiParType *pbase_dir, FriBidiLevel *embedding_levels) {
    if (LevelsCall call = fribidi_levels()) {
        const FriBidiLevel most = call(bidi_types, bracket_types, len, pbase_dir, embedding_levels);
        if (most > 0)
            return most;
    }
    // fribidi failed (it found no memory): the paragraph's own direction,
    // right to left only when it was asked for.
    quarn::note_allocation_failure();
    const bool rtl = pbase_dir && (*pbase_dir == FRIBIDI_PAR_RTL || *pbase_dir == FRIBIDI_PAR_WRTL);
    if (pbase_dir)
        *pbase_dir = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    const FriBidiLevel level = rtl ? 1 : 0;
    for (FriBidiStrIndex i = 0; embedding_levels && i < len; ++i)
        embedding_levels[i] = level;
    return static_cast<FriBidiLevel>(level + 1);
}
