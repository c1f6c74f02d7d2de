// Symbols: interned texts that live as long as the process, and the host's
// table of ready-made ones.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quarn {

SymbolSlots symbol_slots;

namespace {

// The interned symbols (see SymbolSlot): a probe compares texts only when
// the low half of the hash and the length agree, so it never reads past a
// symbol's text however the hashes of texts of other lengths fall. The hash
// is keyed (text_hash.h), so no text from outside can choose its slot: runs
// of slots stay as short as for random texts. Nothing is ever removed.
class InternTable {
public:
    // The symbol of the n bytes at text, or null.
    symbol *find(const char *text, size_t n, uint64_t h) const {
        if (slots_.empty())
            return nullptr;
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot &s = slots_[i];
            if (!s.sym)
                return nullptr;
            if (s.hash == static_cast<uint32_t>(h) && s.length == kept_length(n) &&
                (s.length != UINT32_MAX || std::strlen(s.sym->s_name) == n) && same_bytes(s.sym->s_name, text, n))
                return s.sym;
        }
    }
    // Room for one more symbol, so that insert allocates nothing.
    void reserve_one() {
        if (2 * (used_ + 1) > slots_.size())
            grow();
    }
    // Enters sym, whose text has n bytes and hashes to h.
    void insert(symbol *sym, size_t n, uint64_t h) {
        reserve_one();
        size_t i = h & mask_;
        while (slots_[i].sym)
            i = (i + 1) & mask_;
        slots_[i] = Slot{static_cast<uint32_t>(h), kept_length(n), sym};
        ++used_;
    }

private:
    // A slot's home is the hash's low bits: the low half of the hash places
    // a symbol in any table of up to 2^32 slots.
    using Slot = SymbolSlot;
    static uint32_t kept_length(size_t n) { return n < UINT32_MAX ? static_cast<uint32_t>(n) : UINT32_MAX; }
    void grow() {
        size_t n = slots_.empty() ? 4096 : slots_.size() * 2;
        std::vector<Slot, LargeTableAllocator<Slot>> old(n); // allocated before anything changes
        old.swap(slots_);
        mask_ = n - 1;
        for (const Slot &s : old)
            if (s.sym) {
                size_t i = s.hash & mask_;
                while (slots_[i].sym)
                    i = (i + 1) & mask_;
                slots_[i] = s;
            }
        symbol_slots = SymbolSlots{slots_.data(), mask_};
    }
    std::vector<Slot, LargeTableAllocator<Slot>> slots_;
    size_t mask_ = 0, used_ = 0;
};

// Symbols and their texts, each symbol record followed by its text, one
// after another in blocks that live as long as the process: one allocation
// per 64 KB rather than two per symbol, and a look-up that finds the record
// finds its text in the same cache line. Past the first few megabytes the
// blocks are 2 MB of huge pages (see huge_pages), never given back, so that
// look-ups spread over millions of symbols miss the TLB far less. A symbol
// longer than a quarter of a small block gets a block of its own.
//
// Every text starts at a multiple of 8 bytes and its room runs to a multiple
// of 8 past its start, NUL included: a reader may take a text in whole
// 8-byte words up to the word holding its NUL (the JSON writer does).
class SymbolArena {
public:
    // A symbol record with a copy of the n bytes at text behind it, ended
    // with a NUL. Throws std::bad_alloc.
    symbol *make(const char *text, size_t n, uint32_t index) {
        size_t bytes = (sizeof(symbol) + n + 1 + alignof(symbol) - 1) & ~(alignof(symbol) - 1);
        char *at;
        if (bytes > block_size / 4) {
            reserve_more(blocks_);
            at = new char[bytes];
            blocks_.emplace_back(at);
        } else {
            if (static_cast<size_t>(end_ - next_) < bytes) {
                if (small_bytes_ >= small_blocks_up_to) {
                    // (the block in use stays as it was when this fails)
                    auto *block = static_cast<char *>(allocation_fails() ? nullptr : huge_pages(huge_page_bytes));
                    if (!block)
                        throw std::bad_alloc();
                    next_ = block;
                    end_ = block + huge_page_bytes;
                } else {
                    reserve_more(blocks_);
                    next_ = new char[block_size];
                    blocks_.emplace_back(next_);
                    end_ = next_ + block_size;
                    small_bytes_ += block_size;
                }
            }
            at = next_;
            next_ += bytes;
        }
        char *copy = at + sizeof(symbol);
        std::memcpy(copy, text, n);
        copy[n] = '\0';
        return new (at) symbol{copy, nullptr, index};
    }

private:
    static constexpr size_t block_size = 64 * 1024;
    static constexpr size_t small_blocks_up_to = size_t{4} << 20;
    static_assert(sizeof(symbol) % 8 == 0 && alignof(symbol) == 8, "texts start at multiples of 8");
    std::vector<std::unique_ptr<char[]>> blocks_; // the small blocks and long symbols
    size_t small_bytes_ = 0;
    char *next_ = nullptr;
    char *end_ = nullptr;
};

struct SymbolTable {
    InternTable interned;
    SymbolArena storage;            // stable addresses
    std::vector<symbol *> by_index; // atoms hold symbols by index
    uint64_t unique_counter = 0;

    // Throws std::bad_alloc before anything is entered.
    symbol *make(const char *text, size_t n) {
        reserve_more(by_index);
        symbol *s = storage.make(text, n, static_cast<uint32_t>(by_index.size()));
        by_index.push_back(s);
        return s;
    }
};

SymbolTable &table() {
    static SymbolTable *t = [] {
        auto *t = new SymbolTable; // never destroyed: symbols outlive everything
        t->by_index.reserve(1024);
        return t;
    }();
    return *t;
}

} // namespace

symbol *symbol_from_index(uint32_t index) {
    SymbolTable &t = table();
    return index < t.by_index.size() ? t.by_index[index] : nullptr;
}

symbol *empty_symbol() {
    static symbol *s = gensym("");
    return s;
}

} // namespace quarn

using namespace quarn;

symbol *gensym(const char *text) {
    if (!text)
        text = "";
    return intern_text(text, std::strlen(text));
}

symbol *quarn::intern_text(const char *text, size_t n) { return intern_hashed(text, n, symbol_hash(text, n)); }

symbol *quarn::intern_hashed(const char *text, size_t n, uint64_t h) {
    SymbolTable &t = table();
    if (symbol *s = t.interned.find(text, n, h))
        return s;
    return guarded(nullptr, [&]() -> symbol * {
        if (allocation_fails())
            return nullptr;
        t.interned.reserve_one(); // first, so that a failure enters nothing
        symbol *s = t.make(text, n);
        t.interned.insert(s, n, h);
        return s;
    });
}

symbol *symbol_unique(void) {
    // Not interned: a later gensym of the same text gives another symbol.
    SymbolTable &t = table();
    char text[32];
    std::snprintf(text, sizeof text, "u%09llu", static_cast<unsigned long long>(++t.unique_counter));
    return guarded(nullptr, [&] { return t.make(text, std::strlen(text)); });
}

symbol *gensym_tr(const char *text) { return gensym(text); }

const char *str_tr(const char *text) { return text; }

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
        c->s_patching_rect = gensym("patching_rect");
        c->s_presentation_rect = gensym("presentation_rect");
        c->s_fontname = gensym("fontname");
        c->s_fontsize = gensym("fontsize");
        c->s_fontface = gensym("fontface");
        c->s_settext = gensym("settext");
        c->s_editable = gensym("editable");
        c->s_openpicker = gensym("openpicker");
        c->s_getsize = gensym("getsize");
        c->s_usercanget = gensym("usercanget");
        c->s_usercanset = gensym("usercanset");
        c->s_dim = gensym("dim");
        c->s_hidden = gensym("hidden");
        c->s_uionly = gensym("uionly");
        c->s_alias = gensym("alias");
        c->s_enum = gensym("enum");
        c->s_float32 = gensym("float32");
        c->s_attr_added = gensym("attr_added");
        c->s_attr_deleted = gensym("attr_deleted");
        c->s_attr_display_modified = gensym("attr_display_modified");
        return c;
    }();
    return table;
}

quarn_err symbolarray_sort(int32_t count, symbol **symbols) {
    if (count < 0 || (count > 0 && !symbols))
        return err_bad_argument;
    std::sort(symbols, symbols + count, [](const symbol *a, const symbol *b) {
        return std::strcmp(a ? a->s_name : "", b ? b->s_name : "") < 0;
    });
    return err_none;
}
