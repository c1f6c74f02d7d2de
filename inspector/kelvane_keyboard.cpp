// kelvane: the keyboard and text entry. "key" walks number elements with
// tab, steps integers with the arrows and starts an edit with a typed
// character; "keyfilter" ends edits and lets only the characters of a number
// into a number; "enter" writes the edited text into the targets as the
// display style asks. The number layout lays the number out as the text
// field shows it, for the mouse to find the clicked digit.
#include "kelvane.h"

#include <ctype.h>
#include <locale.h>
#include <string.h>
#include <wctype.h>

namespace {

// Bytes of the longest UTF-8 character, with its terminator.
constexpr size_t kelvane_utf8_size = 5;

bool kelvane_is_digit(int32_t c) { return c >= '0' && c <= '9'; }

// Integer test: the keys of an integer get through.
bool kelvane_is_integer(kelvane_instance *x)
{
    return kelvane_automatic_is(x, style_int) || kelvane_automatic_is(x, style_multi_int) ||
           x->displaymode == displaymode_int || x->displaymode == displaymode_multi_int;
}

// Float test.
bool kelvane_is_float(kelvane_instance *x)
{
    return kelvane_automatic_is(x, style_float) || kelvane_automatic_is(x, style_multi_float) ||
           x->displaymode == displaymode_float || x->displaymode == displaymode_multi_float;
}

// Typing test: a typed character may start an edit. The forced single
// numbers and the forced list take typing as their Automatic forms do (the
// key filter and "enter" handle them, and a forced number has no click
// editing, so typing is its only way to a typed value).
bool kelvane_takes_typing(kelvane_instance *x)
{
    return kelvane_automatic_is(x, style_text) || kelvane_automatic_is(x, style_symbol) ||
           kelvane_automatic_is(x, style_int) || kelvane_automatic_is(x, style_float) ||
           kelvane_is_multi_number(x) || x->displaymode == displaymode_int ||
           x->displaymode == displaymode_float || x->displaymode == displaymode_list;
}

bool kelvane_is_single_number(kelvane_instance *x)
{
    return kelvane_automatic_is(x, style_int) || kelvane_automatic_is(x, style_float) ||
           x->displaymode == displaymode_int || x->displaymode == displaymode_float;
}

// The C.UTF-8 character classes, made once: a letter or digit beyond ASCII
// is one by Unicode, whatever locale the process runs in. (locale_t)0 when
// the system has no such locale.
locale_t kelvane_unicode_classes()
{
    static locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return classes;
}

// A character that may start an edit: a digit, ".", "-", or a letter or
// digit (isalnum for ASCII; beyond ASCII the Unicode classes, or any
// character when they are missing, the key filter then deciding). isalnum
// is asked only about ASCII codes.
bool kelvane_starts_edit(int32_t c)
{
    if (kelvane_is_digit(c) || c == '.' || c == '-')
        return true;
    if (c < 0)
        return false;
    if (c < 128)
        return isalnum(c) != 0;
    if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return false;
    locale_t classes = kelvane_unicode_classes();
    return classes == (locale_t)0 || iswalnum_l((wint_t)c, classes) != 0;
}

// The UTF-8 text of one character (a code point below 0x110000 that is no
// surrogate).
void kelvane_utf8(int32_t c, char *text)
{
    uint32_t u = (uint32_t)c;
    if (u < 0x80) {
        text[0] = (char)u;
        text[1] = '\0';
    } else if (u < 0x800) {
        text[0] = (char)(0xc0 | (u >> 6));
        text[1] = (char)(0x80 | (u & 0x3f));
        text[2] = '\0';
    } else if (u < 0x10000) {
        text[0] = (char)(0xe0 | (u >> 12));
        text[1] = (char)(0x80 | ((u >> 6) & 0x3f));
        text[2] = (char)(0x80 | (u & 0x3f));
        text[3] = '\0';
    } else {
        text[0] = (char)(0xf0 | (u >> 18));
        text[1] = (char)(0x80 | ((u >> 12) & 0x3f));
        text[2] = (char)(0x80 | ((u >> 6) & 0x3f));
        text[3] = (char)(0x80 | (u & 0x3f));
        text[4] = '\0';
    }
}

void kelvane_end_edit(void *view)
{
    atom result;
    object_method_typed(view, kelvane_sym_endeditbox, 0, NULL, &result);
}

// Tab: the next number element, from -1 to 0 and round again; no element,
// no step.
void kelvane_next_element(kelvane_instance *x)
{
    if (x->element_count <= 0)
        return;
    int64_t next = ((int64_t)x->element_index + 1) % x->element_count;
    x->element_index = (int32_t)(next < 0 ? 0 : next);
    kelvane_update_text_margins(x);
    kelvane_schedule_text_refresh(x);
}

// Up and down: the edited element (or the first) plus or minus 1, written
// back as a float atom holding the integer, the whole value to every target.
void kelvane_step_integer(kelvane_instance *x, int32_t delta)
{
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(kelvane_first_target(x), x->attr, &atoms);
    if (count > 0) {
        int32_t i = x->element_index >= 0 && x->element_index < count ? x->element_index : 0;
        int64_t v = (int64_t)atom_getlong(atoms + i) + delta;
        atom_setfloat(atoms + i, (double)kelvane_trunc_int32((double)v));
        kelvane_set_all_targets(x, count, atoms);
    }
    if (atoms != NULL)
        sysmem_freeptr(atoms);
}

// The edited text as atoms: count and a new array (0 and NULL for none).
int32_t kelvane_parse(const char *text, atom **atoms)
{
    int32_t count = 0;
    *atoms = NULL;
    atom_setparse(&count, atoms, text);
    if (*atoms == NULL)
        return 0;
    return count;
}

// A multi-number edit: the first parsed atom replaces the edited element
// (as an integer or a float), and the first target's whole value goes to
// every target, also when no element was replaced.
void kelvane_enter_element(kelvane_instance *x, const atom *parsed)
{
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(kelvane_first_target(x), x->attr, &atoms);
    if (count > 0) {
        if (x->element_index >= 0 && x->element_index < count) {
            if (kelvane_is_multi_int(x))
                atom_setlong(atoms + x->element_index, atom_getlong(parsed));
            else
                atom_setfloat(atoms + x->element_index, atom_getfloat(parsed));
        }
        kelvane_set_all_targets(x, count, atoms);
    }
    if (atoms != NULL)
        sysmem_freeptr(atoms);
}

// Shortens a number text that does not fit, or shows drag_decimals: cut
// after the last character shown; an integer part that does not fit ends in
// three points; else the decimals that show (no more than drag_decimals).
void kelvane_fit_number(kelvane_instance *x, char *text, int32_t last, double value)
{
    const char *point = strchr(text, '.');
    if (point == NULL) {
        if (last + 1 < kelvane_number_buffer_size)
            text[last + 1] = '\0';
        return;
    }
    int32_t at = (int32_t)(point - text);
    if (at > last) {
        // The three points and the terminator stay inside the buffer.
        if (last > kelvane_number_buffer_size - 4)
            last = kelvane_number_buffer_size - 4;
        text[last] = '.';
        text[last + 1] = '.';
        text[last + 2] = '.';
        text[last + 3] = '\0';
        return;
    }
    int32_t decimals = last - at;
    if (x->drag_decimals != 0 && x->drag_decimals < decimals)
        decimals = x->drag_decimals;
    kelvane_format_float(value, text, decimals, kelvane_number_buffer_size);
}

} // namespace

int32_t kelvane_key(kelvane_instance *x, void *view, int32_t keycode, int32_t modifiers,
                    int32_t character)
{
    if (!kelvane_targets_have_attr(x, x->attr))
        return 0;
    if (kelvane_is_multi_number(x) && keycode == keycode_tab) {
        kelvane_next_element(x);
        return 1;
    }
    if (kelvane_is_integer(x) && (keycode == keycode_up || keycode == keycode_down)) {
        kelvane_step_integer(x, keycode == keycode_up ? 1 : -1);
        return 1;
    }
    if (kelvane_takes_typing(x)) {
        if (kelvane_starts_edit(character) &&
            kelvane_keyfilter(x, view, &keycode, &modifiers, &character)) {
            char text[kelvane_utf8_size];
            kelvane_utf8(character, text);
            object_method(view, kelvane_sym_insertboxtext, x, text);
            jbox_redraw(&x->box);
            return 1;
        }
        return 0;
    }
    return 0;
}

int32_t kelvane_keyfilter(kelvane_instance *x, void *view, int32_t *keycode, int32_t *modifiers,
                          int32_t *character)
{
    (void)modifiers;
    int32_t key = keycode ? *keycode : 0;
    int32_t c = character ? *character : 0;
    if (key == keycode_tab || key == keycode_return) {
        kelvane_end_edit(view);
        return 0;
    }
    if (key == keycode_escape) {
        // The field shows the target's value again, not the text typed: the
        // whole value, as the refresh shows it, since a later edit starts
        // from it and may commit it.
        kelvane_show_value_text(x);
        kelvane_end_edit(view);
        return 0;
    }
    if (key == keycode_delete || key == keycode_backspace)
        return 1;
    if (kelvane_is_integer(x))
        return kelvane_is_digit(c) || c == '-' || key == keycode_down || key == keycode_up;
    if (kelvane_is_float(x))
        return kelvane_is_digit(c) || c == '-' || c == '.';
    return 1;
}

void kelvane_enter(kelvane_instance *x)
{
    void *field = jbox_get_textfield(&x->box);
    char *text = NULL;
    int32_t size = 0;
    if (field != NULL)
        object_method(field, kelvane_sym_gettextptr, &text, &size);
    atom *parsed = NULL;
    int32_t count = 0;
    if (text != NULL) {
        int have = kelvane_targets_have_attr(x, x->attr);
        if (kelvane_automatic_is(x, style_text) || x->displaymode == displaymode_list) {
            count = kelvane_parse(text, &parsed);
            if (count > 0 && have)
                kelvane_set_all_targets(x, count, parsed);
        } else if (kelvane_automatic_is(x, style_symbol)) {
            if (have) {
                atom a;
                atom_setsym(&a, gensym(text));
                kelvane_set_all_targets(x, 1, &a);
            }
        } else if (kelvane_is_single_number(x)) {
            count = kelvane_parse(text, &parsed);
            if (count > 0 && have)
                kelvane_set_all_targets(x, 1, parsed);
        } else if (kelvane_is_multi_number(x)) {
            count = kelvane_parse(text, &parsed);
            if (count > 0 && have)
                kelvane_enter_element(x, parsed);
        }
    }
    if (parsed != NULL)
        sysmem_freeptr(parsed);
    jbox_redraw(&x->box);
}

jtextlayout *kelvane_number_layout(kelvane_instance *x, void *view, double value)
{
    rect box = {0, 0, 0, 0};
    jbox_get_rect_for_view(&x->box, view, &box);
    if (!(box.width > 0) || !(box.height > 0))
        return NULL;
    void *field = jbox_get_textfield(&x->box);
    jfont *font = field ? (jfont *)object_method(field, kelvane_sym_createfont) : NULL;
    if (font == NULL)
        return NULL;
    jtextlayout *layout = jtextlayout_withbgcolor(patcherview_get_jgraphics(view), &x->bgcolor);
    if (layout == NULL) {
        jfont_destroy(font);
        return NULL;
    }
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    textfield_get_textmargins(field, &left, &top, &right, &bottom);
    char text[kelvane_number_buffer_size] = "";
    object_method(x, kelvane_sym_tostring, text, (int32_t)sizeof text);
    double width = box.width - left - right;
    double height = box.height - top - bottom;
    jtextlayout_set(layout, text, font, left, top, width, height, jtextlayout_justify_left,
                    jtextlayout_flag_measure);

    int32_t length = (int32_t)strlen(text);
    int32_t last = jtextlayout_getnumchars(layout) - 1;
    if (last < 0)
        last = 0;
    if (last < length - 1 || x->drag_decimals != 0) {
        kelvane_fit_number(x, text, last, value);
        jtextlayout_set(layout, text, font, left, top, width, height, jtextlayout_justify_left,
                        jtextlayout_flag_measure | jtextlayout_flag_clip);
    }
    jfont_destroy(font);
    return layout;
}
