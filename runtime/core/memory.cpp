// Memory blocks and handles handed across the host boundary.
#include "internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace quarn {
namespace {
// Counts every allocation attempt, including those that fail or that the fault countdown refuses.
int64_t allocations = 0;

// A handle points at the first field; the size travels with it.
struct HandleBlock {
    char *data;
    size_t size;
};

HandleBlock *block_of(mem_handle h) { return reinterpret_cast<HandleBlock *>(h); }
} // namespace

int64_t allocation_count() { return allocations; }

void note_allocation() { ++allocations; }

int64_t allocation_fault_countdown = -1;

namespace {
int64_t allocation_failures = 0;

// p, counting a null as an allocation that failed.
template <class P>
P counted(P p) {
    if (!p)
        note_allocation_failure();
    return p;
}
} // namespace

void note_allocation_failure() { ++allocation_failures; }

int64_t allocation_failure_count() { return allocation_failures; }

// Every negative value is stored as -1.
void fail_allocation_after(int64_t after) { allocation_fault_countdown = after < 0 ? -1 : after; }

namespace {
constexpr size_t huge_page = huge_page_bytes;
std::atomic<size_t> mapped_bytes{0};
// The mask needs huge_page to be a power of two. With a page of P bytes, a request of P+1 bytes
// rounds to 2P.
size_t whole_huge_pages(size_t bytes) { return (bytes + huge_page - 1) & ~(huge_page - 1); }
} // namespace

void *huge_pages(size_t bytes) {
    size_t rounded = whole_huge_pages(bytes);
    // One page more than asked for, so that an aligned run lies within; the
    // ends outside it go back at once.
    size_t span = rounded + huge_page;
    // Example: if mmap returns an address P/4 past a page boundary, start is the next boundary.
    // The 3P/4 bytes before it are unmapped, and the P/4 bytes past start+rounded are unmapped
    // too.
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        note_allocation_failure();
        return nullptr;
    }
    auto first = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t start = (first + huge_page - 1) & ~(huge_page - 1);
    if (start > first)
        munmap(mapped, start - first);
    if (size_t tail = first + span - (start + rounded))
        munmap(reinterpret_cast<void *>(start + rounded), tail);
    auto *block = reinterpret_cast<void *>(start);
    // The huge-page request is only advice; its result is not checked, and the block is usable
    // either way.
    madvise(block, rounded, MADV_HUGEPAGE);
    mapped_bytes += rounded;
    return block;
}

// bytes must be the size given to huge_pages, so that the same rounded length is unmapped and
// mapped_bytes stays balanced.
void huge_pages_free(void *block, size_t bytes) {
    if (!block)
        return;
    size_t rounded = whole_huge_pages(bytes);
    munmap(block, rounded);
    mapped_bytes -= rounded;
}

size_t huge_pages_mapped() { return mapped_bytes; }

// Failure throws std::bad_alloc on both paths, as operator new does. large_table_block_free must
// get the same bytes to choose the same path.
void *large_table_block(size_t bytes) {
    if (bytes < huge_table_bytes)
        return ::operator new(bytes);
    void *block = allocation_fails() ? nullptr : huge_pages(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void large_table_block_free(void *block, size_t bytes) {
    if (bytes < huge_table_bytes)
        ::operator delete(block);
    else
        huge_pages_free(block, bytes);
}

} // namespace quarn

using namespace quarn;

void *sysmem_newptr(size_t bytes) {
    ++allocations;
    if (allocation_fails())
        return nullptr;
    // A zero-byte request allocates 1 byte, so a non-null result always means success, whatever
    // malloc(0) would return.
    return counted(std::malloc(bytes ? bytes : 1));
}

void *sysmem_newptrclear(size_t bytes) {
    ++allocations;
    if (allocation_fails())
        return nullptr;
    return counted(std::calloc(1, bytes ? bytes : 1));
}

void *sysmem_resizeptr(void *ptr, size_t bytes) {
    ++allocations;
    if (allocation_fails())
        return nullptr;
    // A size of 0 reallocates to 1 byte instead of freeing. On failure realloc leaves ptr
    // allocated and unchanged.
    return counted(std::realloc(ptr, bytes ? bytes : 1));
}

void sysmem_freeptr(void *ptr) { std::free(ptr); }

void sysmem_copyptr(const void *source, void *destination, size_t bytes) {
    if (source && destination && bytes)
        std::memmove(destination, source, bytes);
}

mem_handle sysmem_newhandle(size_t bytes) {
    ++allocations;
    if (allocation_fails())
        return nullptr;
    // A handle takes two allocations, and each is counted on failure. If the second one fails, the
    // first is freed.
    auto *b = counted(static_cast<HandleBlock *>(std::malloc(sizeof(HandleBlock))));
    if (!b)
        return nullptr;
    b->data = counted(static_cast<char *>(std::malloc(bytes ? bytes : 1)));
    if (!b->data) {
        std::free(b);
        return nullptr;
    }
    // The size is recorded as asked, 0 included, although the buffer always holds at least 1 byte.
    b->size = bytes;
    return &b->data;
}

mem_handle sysmem_newhandleclear(size_t bytes) {
    mem_handle h = sysmem_newhandle(bytes);
    if (h)
        std::memset(*h, 0, bytes ? bytes : 1);
    return h;
}

quarn_err sysmem_resizehandle(mem_handle h, size_t bytes) {
    if (!h)
        return err_invalid_ptr;
    ++allocations;
    if (allocation_fails())
        return err_out_of_memory;
    HandleBlock *b = block_of(h);
    // On failure the old buffer and size are kept, so the handle stays valid.
    char *p = counted(static_cast<char *>(std::realloc(b->data, bytes ? bytes : 1)));
    if (!p)
        return err_out_of_memory;
    b->data = p;
    b->size = bytes;
    return err_none;
}

size_t sysmem_handlesize(mem_handle h) { return h ? block_of(h)->size : 0; }

void sysmem_freehandle(mem_handle h) {
    if (!h)
        return;
    HandleBlock *b = block_of(h);
    std::free(b->data);
    std::free(b);
}
