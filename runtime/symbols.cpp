// Symbols: interned texts that live as long as the process, and the host's
// table of ready-made ones.
#include "internal.h"

#include <cstring>
#include <deque>
#include <string_view>

namespace quarn {
namespace {

struct SymbolTable {
    std::unordered_map<std::string_view, symbol *> interned;
    std::deque<symbol> storage;     // stable addresses
    std::vector<symbol *> by_index; // atoms hold symbols by index
    uint64_t unique_counter = 0;

    // Copies the text, including its terminating nul, into a new buffer that is never freed. The
    // new symbol's index is by_index.size() taken before the push, so each symbol's index equals
    // its position in by_index. It does not enter the symbol in interned; gensym does that.
    symbol *make(const char *text) {
        size_t n = std::strlen(text);
        char *copy = new char[n + 1];
        std::memcpy(copy, text, n + 1);
        storage.push_back(symbol{copy, nullptr, static_cast<uint32_t>(by_index.size())});
        symbol *s = &storage.back();
        by_index.push_back(s);
        return s;
    }
};

// Built once, on the first call, on the heap. Reserving 1024 slots only delays the first growth of
// by_index; symbol addresses live in the deque, so growth never moves them.
SymbolTable &table() {
    static SymbolTable *t = [] {
        auto *t = new SymbolTable; // never destroyed: symbols outlive everything
        t->by_index.reserve(1024);
        return t;
    }();
    return *t;
}

} // namespace

// An index at or past the number of symbols made gives nullptr instead of reading out of range.
symbol *symbol_from_index(uint32_t index) {
    SymbolTable &t = table();
    return index < t.by_index.size() ? t.by_index[index] : nullptr;
}

// Cached after the first call. Because gensym interns, this is the same pointer as any later
// gensym("") or gensym(nullptr).
symbol *empty_symbol() {
    static symbol *s = gensym("");
    return s;
}

} // namespace quarn

using namespace quarn;

// The lookup uses a view of the caller's text, so nothing is copied on a hit, and a repeated text
// gets back the pointer it got the first time.
symbol *gensym(const char *text) {
    if (!text)
        text = "";
    SymbolTable &t = table();
    auto it = t.interned.find(std::string_view(text));
    if (it != t.interned.end())
        return it->second;
    symbol *s = t.make(text);
    // The key views the symbol's own copy, not the caller's buffer, so the key stays valid after
    // the caller's text is gone.
    t.interned.emplace(std::string_view(s->s_name), s);
    return s;
}

symbol *symbol_unique(void) {
    // Not interned: a later gensym of the same text gives another symbol.
    SymbolTable &t = table();
    char text[32];
    // The counter is raised before formatting, so the first call gives "u000000001". Past nine
    // digits the number simply grows longer, and the 32-byte buffer still holds "u" plus the 20
    // digits of the largest 64-bit value.
    std::snprintf(text, sizeof text, "u%09llu", static_cast<unsigned long long>(++t.unique_counter));
    return t.make(text);
}

// Hands the text to gensym as it is, and str_tr below returns its text unchanged.
symbol *gensym_tr(const char *text) { return gensym(text); }

const char *str_tr(const char *text) { return text; }

// Filled once, on the first call. Every field comes from gensym, so it can be compared by pointer
// with any interned symbol of the same text.
common_symbols_table *common_symbols_gettable(void) {
    static common_symbols_table *table = [] {
        auto *c = new common_symbols_table;
        c->s_empty = gensym("");
        c->s_box = gensym("box");
        c->s_nobox = gensym("nobox");
        c->s_dictionary = gensym("dictionary");
        c->s_name = gensym("name");
        c->s_label = gensym("label");
        c->s_none = gensym("none");
        c->s_modified = gensym("modified");
        c->s_free = gensym("free");
        c->s_attr_modified = gensym("attr_modified");
        c->s_json_reader = gensym("json_reader");
        c->s_json_parse = gensym("parse");
        c->s_json_writer = gensym("json_writer");
        c->s_json_write = gensym("write");
        c->s_json_output = gensym("output");
        c->s_bang = gensym("bang");
        c->s_int = gensym("int");
        c->s_float = gensym("float");
        c->s_list = gensym("list");
        c->s_anything = gensym("anything");
        c->s_symbol = gensym("symbol");
        c->s_signal = gensym("signal");
        c->s_assist = gensym("assist");
        c->s_inletinfo = gensym("inletinfo");
        c->s_notify = gensym("notify");
        c->s_dsp64 = gensym("dsp64");
        c->s_long = gensym("long");
        c->s_float64 = gensym("float64");
        c->s_char = gensym("char");
        c->s_atom = gensym("atom");
        c->s_object = gensym("object");
        c->s_setmethod = gensym("setmethod");
        c->s_get = gensym("get");
        c->s_set = gensym("set");
        c->s_gettype = gensym("gettype");
        c->s_getname = gensym("getname");
        c->s_category = gensym("category");
        c->s_basic = gensym("basic");
        c->s_style = gensym("style");
        c->s_default = gensym("default");
        c->s_defaultname = gensym("defaultname");
        c->s_save = gensym("save");
        c->s_paint = gensym("paint");
        c->s_enumvals = gensym("enumvals");
        return c;
    }();
    return table;
}
