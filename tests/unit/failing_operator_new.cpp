// operator new for the tests that force allocation failures: containers
// reach the forced failure through it, as the host's own allocators do
// (quarn::fail_allocation_after). Linked into their executables only.
#include "internal.h"

#include <cstdlib>
#include <new>

void *operator new(std::size_t n) {
    if (quarn::allocation_fails())
        throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// The nothrow form too, so that every block operator delete frees came from
// malloc (a sanitizer checks that they match).
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    if (quarn::allocation_fails())
        return nullptr;
    return std::malloc(n ? n : 1);
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
