// Memory for host objects: blocks of a few size classes carved out of 64 KB
// chunks, so that making an object, freeing it and telling whether a pointer
// is one of the host's objects cost a few instructions and no hash.
//
// Each chunk holds blocks of one size (the size class, a multiple of 16
// bytes up to 4 KB); a larger block has a chunk-aligned allocation of its
// own. A table indexed by chunk address (two levels, no hash) finds the chunk
// of any address, so a pointer that is no block start of a live chunk is
// refused without reading the memory it points at. Freed blocks go to their
// class's free list and are reused; chunks of small blocks stay with the
// process. The first 8 bytes of a free block hold the free list's link.
//
// The sanitizer build does not use this (see objects.cpp): there each object
// is a block of the system allocator, so that AddressSanitizer sees every
// object and every use of a freed one.
#pragma once

#include <cstddef>

// Hidden: the host's own calls bind directly, with no indirection through
// the library's symbol table (object_info calls block_before on every look-up).
#define QUARN_SLABS_CALL __attribute__((visibility("hidden")))

namespace quarn::slabs {

// A block of at least `bytes` bytes, 16-byte aligned, or null when memory
// runs out. Not zeroed: the caller initialises what it uses. [calling thread]
QUARN_SLABS_CALL void *allocate(size_t bytes);
// Gives back a block that allocate returned.
QUARN_SLABS_CALL void release(void *block);
// The block that starts `offset` bytes before x, when x - offset is the
// start of a block of a chunk the host holds (live or free), else null. Reads
// nothing at x.
QUARN_SLABS_CALL void *block_before(const void *x, size_t offset);

} // namespace quarn::slabs
