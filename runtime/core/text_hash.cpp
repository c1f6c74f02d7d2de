// The process's key for hashing texts from outside (see text_hash.h).
#include "text_hash.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <unistd.h>

namespace quarn::text_hashing::detail {

Key key{0, 0};
std::atomic<bool> key_ready{false};

namespace {

// All 16 bytes from the kernel's random source: getrandom, else
// /dev/urandom (a kernel without getrandom). False when neither gives them.
bool random_bytes(void *into, size_t n) {
    auto *at = static_cast<unsigned char *>(into);
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(at + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        break;
    }
    if (got == n)
        return true;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (got < n) {
        ssize_t r = read(fd, at + got, n - got);
        if (r > 0)
            got += static_cast<size_t>(r);
        else if (!(r < 0 && errno == EINTR))
            break;
    }
    close(fd);
    return got == n;
}

} // namespace

void draw_key() {
    static std::once_flag once;
    std::call_once(once, [] {
        Key k{};
        if (!random_bytes(&k, sizeof k)) {
            // No random source at all (a sandbox that hides both): the run
            // goes on with a key nobody outside can know before it starts,
            // from the clock and where this process's memory lies, and says
            // that the hash's protection is weaker.
            std::fprintf(stderr, "quarn: no random source; texts are hashed with a weaker key\n");
            auto now = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
            k.k0 = now ^ reinterpret_cast<uintptr_t>(&k) ^ (uint64_t{static_cast<uint32_t>(getpid())} << 32);
            k.k1 = rotl(now, 29) ^ reinterpret_cast<uintptr_t>(&random_bytes) ^ 0x9e3779b97f4a7c15ull;
        }
        key = k;
        key_ready.store(true, std::memory_order_release);
    });
}

// Drawn when the host library loads, before any of its users runs.
[[gnu::constructor(101)]] void draw_key_at_load() { draw_key(); }

} // namespace quarn::text_hashing::detail
