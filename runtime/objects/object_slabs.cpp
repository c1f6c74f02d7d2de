// Size-classed blocks for host objects (see object_slabs.h).
#include "object_slabs.h"

#include "internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quarn::slabs {
namespace {

constexpr unsigned chunk_bits = 16;
constexpr size_t chunk_size = size_t{1} << chunk_bits;
constexpr size_t chunk_header = 64; // the Chunk record, before the first block
constexpr size_t max_small = max_block; // larger blocks get a chunk of their own
constexpr unsigned address_bits = 47;
constexpr unsigned leaf_bits = 16;
constexpr unsigned top_bits = address_bits - chunk_bits - leaf_bits;

struct Chunk {
    uint32_t stride;     // bytes per block
    uint32_t count;      // blocks in the chunk
    uint32_t fresh;      // blocks handed out at least once (small chunks)
    uint32_t large;      // 1 for a chunk of one large block
    uint64_t multiple;   // for the divisibility test by stride
    size_t bytes;        // the whole allocation (large chunks)
};
static_assert(sizeof(Chunk) <= chunk_header);

struct SizeClass {
    void *free = nullptr;     // free blocks, linked through their first 8 bytes
    Chunk *current = nullptr; // the chunk that new blocks come from
};

struct Slabs {
    Chunk **top[size_t{1} << top_bits];
    SizeClass classes[max_small / 16 + 1];
};

// Zero before any code runs (no initialisation guard on the hot path), and
// never destroyed: objects may be freed while the process exits.
constinit Slabs the_slabs{};

Slabs &slabs() { return the_slabs; }

uintptr_t base_of(const Chunk *c) { return reinterpret_cast<uintptr_t>(c); }

Chunk *chunk_at(uintptr_t address) {
    if (address >> address_bits)
        return nullptr;
    uintptr_t n = address >> chunk_bits;
    Chunk **leaf = slabs().top[n >> leaf_bits];
    return leaf ? leaf[n & ((uintptr_t{1} << leaf_bits) - 1)] : nullptr;
}

// Enters (or with c null, removes) the chunk at address in the table.
bool set_chunk(uintptr_t address, Chunk *c) {
    if (address >> address_bits)
        return false;
    uintptr_t n = address >> chunk_bits;
    Chunk **&leaf = slabs().top[n >> leaf_bits];
    if (!leaf) {
        if (!c)
            return true;
        leaf = static_cast<Chunk **>(std::calloc(size_t{1} << leaf_bits, sizeof(Chunk *)));
        if (!leaf)
            return false;
    }
    leaf[n & ((uintptr_t{1} << leaf_bits) - 1)] = c;
    return true;
}

// Small chunks are cut from regions of this many chunks: 2 MB of huge pages
// each (see huge_pages), so that walks over many objects miss the TLB far
// less.
constexpr size_t region_chunks = 32;

void *chunk_memory(size_t bytes, bool large) {
    if (large)
        return std::aligned_alloc(chunk_size, bytes);
    static unsigned char *next = nullptr, *end = nullptr;
    if (next == end) {
        next = static_cast<unsigned char *>(huge_pages(chunk_size * region_chunks));
        if (!next) {
            end = nullptr;
            return nullptr;
        }
        end = next + chunk_size * region_chunks;
    }
    void *c = next;
    next += chunk_size;
    return c;
}

Chunk *new_chunk(size_t stride, size_t bytes, bool large) {
    if (allocation_fails())
        return nullptr;
    void *memory = chunk_memory(bytes, large);
    if (!memory)
        return nullptr;
    auto *c = static_cast<Chunk *>(memory);
    c->stride = static_cast<uint32_t>(stride);
    c->count = large ? 1 : static_cast<uint32_t>((chunk_size - chunk_header) / stride);
    c->fresh = 0;
    c->large = large;
    c->multiple = UINT64_MAX / stride + 1;
    c->bytes = bytes;
    if (!set_chunk(base_of(c), c)) {
        if (large)
            std::free(memory);
        return nullptr; // (a small chunk's memory stays unused in its region)
    }
    return c;
}

} // namespace

void *allocate(size_t bytes) {
    size_t stride = (bytes + 15) & ~size_t{15};
    if (stride > max_small) {
        size_t total = (chunk_header + stride + chunk_size - 1) & ~(chunk_size - 1);
        Chunk *c = new_chunk(stride, total, true);
        if (!c)
            return nullptr;
        return reinterpret_cast<unsigned char *>(c) + chunk_header;
    }
    SizeClass &k = slabs().classes[stride / 16];
    void *block;
    if (k.free) {
        if (allocation_fails())
            return nullptr;
        block = k.free;
        std::memcpy(&k.free, block, sizeof(void *));
        // The next block of the list, freed long ago and likely out of the
        // cache, is asked for now, whole (up to 1 KB): the next allocation
        // of this size reads its link at once and the caller writes the
        // block.
        if (k.free) {
            const char *next = static_cast<const char *>(k.free);
            for (size_t at = 0; at < stride && at < 1024; at += 64)
                __builtin_prefetch(next + at, 1);
        }
    } else {
        if (!k.current || k.current->fresh == k.current->count) {
            Chunk *c = new_chunk(stride, chunk_size, false);
            if (!c)
                return nullptr;
            k.current = c;
        } else if (allocation_fails()) {
            return nullptr;
        }
        Chunk *c = k.current;
        block = reinterpret_cast<unsigned char *>(c) + chunk_header + size_t{c->fresh++} * stride;
    }
    return block;
}

void release(void *block) {
    if (!block)
        return;
    Chunk *c = chunk_at(reinterpret_cast<uintptr_t>(block));
    if (!c)
        return;
    if (c->large) {
        set_chunk(base_of(c), nullptr);
        std::free(c);
        return;
    }
    SizeClass &k = slabs().classes[c->stride / 16];
    std::memcpy(block, &k.free, sizeof(void *));
    k.free = block;
}

void *block_before(const void *x, size_t offset) {
    uintptr_t b = reinterpret_cast<uintptr_t>(x) - offset;
    if (reinterpret_cast<uintptr_t>(x) < offset)
        return nullptr;
    Chunk *c = chunk_at(b);
    if (!c)
        return nullptr;
    uintptr_t first = base_of(c) + chunk_header;
    uint64_t at = b - first; // huge when b lies before the first block
    if (at >= uint64_t{c->count} * c->stride)
        return nullptr;
    if (at * c->multiple > c->multiple - 1) // not a multiple of the stride
        return nullptr;
    return reinterpret_cast<void *>(b);
}

} // namespace quarn::slabs
