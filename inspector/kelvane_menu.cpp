// kelvane: the attribute menu. The attributes of every target are collected
// into kelvane_item records that count how many targets offer each name; the
// names every target offers become the menu's entries, and the choice
// becomes the box's "attr". The collection also keeps has_attributes, which
// the label reads.
#include "kelvane.h"

namespace {

// A label: the attribute-attribute's symbol when it is set to some text.
bool kelvane_symbol_is_set(symbol *s) { return s != NULL && s->s_name[0] != '\0'; }

// Whether a name of a target may be offered: readable, writable when asked,
// not hidden, not marked as standing for another, user-interface-only names
// only on a user-interface box, and through the filter.
bool kelvane_name_offered(kelvane_instance *x, void *attribute, symbol *name, int skip_ui_only,
                          int require_settable)
{
    if (attribute == NULL || !kelvane_passes_filter(x, name))
        return false;
    if (skip_ui_only && object_attr_getlong(attribute, kelvane_symbols->s_uionly))
        return false;
    if (object_method(attribute, kelvane_symbols->s_usercanget) == NULL)
        return false;
    if (kelvane_symbol_is_set(object_attr_getsym(attribute, kelvane_symbols->s_alias)))
        return false;
    if (require_settable && object_method(attribute, kelvane_symbols->s_usercanset) == NULL)
        return false;
    return !object_attr_getlong(attribute, kelvane_symbols->s_hidden) &&
           !object_attr_getlong(attribute, kelvane_sym_hidefromquickref);
}

// A new record for a name with its label (the name when it has none), or
// NULL.
kelvane_item_instance *kelvane_item_make(symbol *name, symbol *label)
{
    auto *item = (kelvane_item_instance *)object_new_typed(kelvane_symbols->s_nobox,
                                                           kelvane_sym_item, 0, NULL);
    if (item == NULL)
        return NULL;
    item->name = name;
    item->label = kelvane_symbol_is_set(label) ? label : name;
    return item;
}

// The text of a record's entry by menu_display: label, name, or both.
symbol *kelvane_entry_text(kelvane_instance *x, kelvane_item_instance *item)
{
    switch (x->menu_display) {
    case 0: return item->label;
    case 1: return item->name;
    default: break;
    }
    if (item->label == item->name)
        return item->label;
    char text[kelvane_label_buffer_size];
    snprintf_zero(text, sizeof text, "%s (%s)", item->label->s_name, item->name->s_name);
    return gensym(text);
}

} // namespace

void *kelvane_item_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    (void)argc;
    (void)argv;
    auto *item = (kelvane_item_instance *)object_alloc(kelvane_item_class);
    if (item == NULL)
        return NULL;
    item->count = 1;
    return item;
}

void kelvane_item_free(kelvane_item_instance *item) { (void)item; }

void kelvane_item_inc(kelvane_item_instance *item) { item->count++; }

int32_t kelvane_item_match_name(void *item, void *wanted)
{
    return ((kelvane_item_instance *)item)->name == (symbol *)wanted;
}

void kelvane_collect_attributes(kelvane_instance *x, int skip_ui_only, int require_settable,
                                void *list)
{
    char found = 0;
    int32_t n = linklist_getsize(x->targets);
    for (int32_t i = 0; i < n; i++) {
        void *target = linklist_getindex(x->targets, i);
        int32_t count = 0;
        symbol **names = NULL;
        object_attr_getnames(target, &count, &names);
        if (names == NULL)
            continue;
        if (count > 0)
            found = 1;
        // Without a list no name is kept: only has_attributes is wanted,
        // and the first target that has attributes gives it (a walk of
        // every target on every cord made would cost each cord as much as
        // the targets are many).
        if (list == NULL) {
            sysmem_freeptr(names);
            if (found)
                break;
            continue;
        }
        for (int32_t k = 0; k < count; k++) {
            void *attribute = object_attr_get(target, names[k]);
            if (!kelvane_name_offered(x, attribute, names[k], skip_ui_only, require_settable))
                continue;
            void *known = NULL;
            if (i > 0 && linklist_findfirst(list, &known, kelvane_item_match_name, names[k]) >= 0) {
                object_method(known, gensym("inc"));
                continue;
            }
            kelvane_item_instance *item =
                kelvane_item_make(names[k], object_attr_getsym(attribute, kelvane_symbols->s_label));
            if (item != NULL)
                linklist_append(list, item);
        }
        sysmem_freeptr(names);
    }
    x->has_attributes = found;
}

void kelvane_collect_for_first(kelvane_instance *x, void *list)
{
    void *first = kelvane_first_target(x);
    int skip_ui_only = first == NULL || !class_is_ui(object_class(first));
    kelvane_collect_attributes(x, skip_ui_only, 1, list);
}

void kelvane_screen_point(void *view, const rect *box, point where, int32_t *px, int32_t *py)
{
    int32_t sx = 0;
    int32_t sy = 0;
    object_method(view, gensym("canvastoscreen"), 0.0, 0.0, &sx, &sy);
    sx = kelvane_trunc_int32(sx + box->x);
    sy = kelvane_trunc_int32(sy + box->y);
    *px = kelvane_trunc_int32(sx + where.x);
    *py = kelvane_trunc_int32(sy + where.y);
}

void kelvane_attribute_menu(kelvane_instance *x, void *view, point where, const rect *box)
{
    void *list = linklist_new();
    kelvane_collect_for_first(x, list);
    int32_t c = linklist_getsize(list);
    if (c == 0 && x->attrfilter_count >= 1 && x->attrfilter[0] != kelvane_symbols->s_none) {
        // Nothing passed an active filter: offer "none".
        kelvane_item_instance *none =
            kelvane_item_make(kelvane_symbols->s_none, kelvane_symbols->s_none);
        if (none != NULL)
            linklist_append(list, none);
        c = linklist_getsize(list);
    }
    if (c == 0) {
        object_free(list);
        return;
    }
    auto **entries = (symbol **)sysmem_newptr(sizeof(symbol *) * (size_t)c);
    if (entries == NULL) {
        object_free(list);
        return;
    }
    // Only names that every target offers become entries.
    int32_t t = linklist_getsize(x->targets);
    int32_t k = 0;
    for (int32_t i = 0; i < c; i++) {
        auto *item = (kelvane_item_instance *)linklist_getindex(list, i);
        if (item->count == t)
            entries[k++] = kelvane_entry_text(x, item);
    }
    symbolarray_sort(k, entries);

    int32_t px = 0;
    int32_t py = 0;
    kelvane_screen_point(view, box, where, &px, &py);
    int32_t chosen = jmenu_proxy_popup(k, entries, view, px, py);
    if (chosen >= 0 && chosen < k) {
        // The record whose entry is the chosen text, whole: a record that
        // gave no entry, or whose label only begins the text, never matches.
        for (int32_t i = 0; i < c; i++) {
            auto *item = (kelvane_item_instance *)linklist_getindex(list, i);
            if (item->count == t && kelvane_entry_text(x, item) == entries[chosen]) {
                object_attr_setsym(x, kelvane_sym_attr, item->name);
                break;
            }
        }
    }
    sysmem_freeptr(entries);
    object_free(list);
}
