// A whole update against the in-process unit with no device latency, the
// reply handler run as soon as an answer is due. Reports the updater's own
// CPU time (the unit's work measured and taken out) and the heap it uses on
// top of what existed before the update started: the images are read in
// place, so that figure must stay far below their 3.7 MB.
#include "sim/sim_host.h"
#include "sim/sim_unit.h"
#include "update/resource_lookup.h"
#include "update/update_worker.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Every plain new/delete goes through here; a header in front of each block keeps its size.
std::atomic<std::size_t> g_heapNow{0};
std::atomic<std::size_t> g_heapPeak{0};
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* CountedAlloc(std::size_t size)
{
    void* block = std::malloc(size + HEADER);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = g_heapNow.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(block) + HEADER;
}

void CountedFree(void* p) noexcept
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - HEADER;
    g_heapNow.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return CountedAlloc(size);
}
void* operator new[](std::size_t size)
{
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    CountedFree(p);
}

namespace {

using namespace dravo;

constexpr int IMAGE_IDS[] = {129, 133, 136, 139, 142};

// Touches every page of the images, so that mapping them in is not taken for the update's memory.
std::uint64_t PageInImages()
{
    std::uint64_t sum = 0;
    for (const int id : IMAGE_IDS) {
        const FirmwareImage image = FindFirmwareImage(id);
        for (std::uint32_t i = 0; i < image.size; i += 4096)
            sum += image.data[i];
    }
    return sum;
}

std::uint64_t ThreadCpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Bench {
    sim::CSimUnit unit{};
    sim::CSimHost host{unit, sim::HostOptions{0, false}};
};

bool Completed(const Bench& b)
{
    return b.host.Window().errors.empty() && b.unit.Record().Count(sim::MessageKind::Write) == 942;
}

void BM_FullUpdate(benchmark::State& state)
{
    benchmark::DoNotOptimize(PageInImages());
    double unitNs = 0;
    double heapPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Bench>();
        b->host.MeasureUnit(ThreadCpuNanoseconds);
        b->host.PrepareExecute();
        const std::size_t base = g_heapNow.load();
        g_heapPeak.store(base);
        state.ResumeTiming();

        RunUpdate(b->host, b->host);

        state.PauseTiming();
        if (!Completed(*b))
            state.SkipWithError("update did not complete");
        unitNs += static_cast<double>(b->host.UnitNanoseconds());
        heapPeak = std::max(heapPeak, static_cast<double>(g_heapPeak.load() - base));
        b.reset();
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    // The unit's CPU time inside the timed loop; the updater's own is cpu_time minus this.
    state.counters["unit_cpu_ms"] = unitNs / iterations / 1e6;
    state.counters["heap_peak_KiB"] = heapPeak / 1024.0;
    state.counters["chunks"] = 942;
}
BENCHMARK(BM_FullUpdate)->Unit(benchmark::kMillisecond);

// One chunk as the worker builds it: packed straight from the image into the send buffer.
void BM_BuildWriteChunk(benchmark::State& state)
{
    const FirmwareImage image = FindFirmwareImage(136);
    auto send = std::make_unique<SendBuffer>();
    std::uint32_t offset = 0;
    for (auto _ : state) {
        const std::span<const std::uint8_t> chunk(image.data + offset, 4096);
        benchmark::DoNotOptimize(BuildWrite(*send, 0x64, 0x0A5000 + offset, chunk));
        offset = (offset + 4096) % (image.size - 4096);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_BuildWriteChunk);

// Resident memory an update adds, once, outside the timed loop.
void ReportResidentGrowth()
{
    benchmark::DoNotOptimize(PageInImages());
    auto b = std::make_unique<Bench>();
    b->host.PrepareExecute();
    const long before = MaxRssKiB();
    RunUpdate(b->host, b->host);
    const long after = MaxRssKiB();
    std::printf("full update: %s; peak resident set grew by %ld KiB (images paged in before)\n",
                Completed(*b) ? "completed" : "FAILED", after - before);
}

} // namespace

int main(int argc, char** argv)
{
    ReportResidentGrowth();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
