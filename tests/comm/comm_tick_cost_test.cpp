// The status tick runs every 10 ms while the port is open: on a quiet line it
// allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "comm_fixture.h"

namespace {
std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};
}  // namespace

// Counts the allocations of this program (it holds this test alone) while
// the test asks for it.
void* operator new(std::size_t size) {
    if (Counting)
        ++Allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

TEST_F(CommTest, TickOnAQuietLineAllocatesNothing) {
    Open();
    // The first ticks may set up what the message loop keeps for later.
    for (int tick = 0; tick < 5; ++tick)
        Tick();
    Allocations = 0;
    Counting = true;
    for (int tick = 0; tick < 50; ++tick)
        Tick();
    Counting = false;
    EXPECT_EQ(Allocations, 0);
}

}  // namespace
