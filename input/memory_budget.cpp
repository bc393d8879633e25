/*
 * Keeps one mutex-guarded byte count for the process: a lease's constructor blocks until its bytes
 * fit and adds them, and release() subtracts them and wakes the waiters.
 */
#include "input/memory_budget.h"

#include <condition_variable>
#include <mutex>

#include "input/decode_limits.h"

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable released;
    std::size_t held = 0;
};

Budget& budget()
{
    static Budget b;
    return b;
}

}  // namespace

MemoryLease::MemoryLease(std::size_t bytes)
{
    if (bytes == 0) return;
    Budget& b = budget();
    const auto limit = static_cast<std::size_t>(decodeLimits().maxMemory);
    std::unique_lock lock(b.mutex);
    // With a limit of 100 and 30 held, 80 waits but 70 enters; 150 enters only at 0 held.
    b.released.wait(lock, [&] { return b.held == 0 || b.held + bytes <= limit; });
    b.held += bytes;
    bytes_ = bytes;
}

MemoryLease& MemoryLease::operator=(MemoryLease&& other) noexcept
{
    if (this != &other) {
        // Returns this lease's own bytes first; the bytes taken over stay counted, so the total
        // needs no change for them.
        release();
        bytes_ = other.bytes_;
        other.bytes_ = 0;
    }
    return *this;
}

void MemoryLease::release() noexcept
{
    if (bytes_ == 0) return;
    Budget& b = budget();
    {
        std::lock_guard lock(b.mutex);
        b.held -= bytes_;
    }
    bytes_ = 0;
    // Waiters need different amounts, so waking just one could pick a lease that still does not
    // fit while another would.
    b.released.notify_all();
}

std::size_t MemoryLease::held()
{
    Budget& b = budget();
    std::lock_guard lock(b.mutex);
    return b.held;
}
