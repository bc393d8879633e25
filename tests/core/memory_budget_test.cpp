// Parallel decodes share one memory budget: a lease waits while others hold
// the room it needs, and goes on as soon as they give it back.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
const std::size_t kBudget = static_cast<std::size_t>(DecodeLimits{}.maxMemory);

// Starts a thread that takes a lease of `bytes` and holds it until `done`.
struct Taker {
    std::atomic<bool> got{false};
    std::atomic<bool> done{false};
    std::jthread thread;

    explicit Taker(std::size_t bytes)
        : thread([this, bytes] {
              MemoryLease lease(bytes);
              got = true;
              while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          })
    {
    }
};

// True when `taker` got its lease within a generous while.
bool gets(const Taker& taker)
{
    for (int i = 0; i < 2000 && !taker.got; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return taker.got;
}

TEST(MemoryBudget, ALeaseWaitsUntilTheRoomItNeedsIsGivenBack)
{
    MemoryLease first(kBudget - 100 * kMiB);
    Taker fits(50 * kMiB);
    EXPECT_TRUE(gets(fits));
    Taker waits(100 * kMiB);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waits.got);
    first.release();
    EXPECT_TRUE(gets(waits));
    EXPECT_EQ(MemoryLease::held(), 150 * kMiB);
    fits.done = waits.done = true;
}

TEST(MemoryBudget, ALeaseBeyondTheBudgetWaitsUntilItIsAlone)
{
    MemoryLease small(kMiB);
    Taker huge(2 * kBudget);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(huge.got);
    small = MemoryLease();
    EXPECT_TRUE(gets(huge));
    huge.done = true;
    huge.thread.join();
    EXPECT_EQ(MemoryLease::held(), 0u);
}

}  // namespace
