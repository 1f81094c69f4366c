// Throughput of the per-chunk work: building a write message (pack + checksum),
// unpacking, and the checksum itself beside zlib's CRC-32 on the same bytes.
#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The fixed seed 1234 gives every run and every benchmark the same bytes, spread over the full
// range 0 to 255.
std::vector<std::uint8_t> RandomBytes(std::size_t length)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> out(length);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(byte(rng));
    return out;
}

void BM_BuildWrite(benchmark::State& state)
{
    const auto chunk = RandomBytes(static_cast<std::size_t>(state.range(0)));
    // The send buffer is built once and reused, so only building the message is timed, never
    // setting up the buffer.
    static dravo::SendBuffer out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dravo::BuildWrite(out, 0x64, 0x10000, chunk));
        // ClobberMemory makes the compiler keep the writes into the buffer, so the packing work
        // cannot be optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BuildWrite)->Arg(dravo::CHUNK_SIZE);

void BM_Pack7in8(benchmark::State& state)
{
    const auto raw = RandomBytes(static_cast<std::size_t>(state.range(0)));
    // The packed buffer is sized once by PackedLength from the raw length, outside the timed loop.
    std::vector<std::uint8_t> packed(dravo::PackedLength(static_cast<std::uint32_t>(raw.size())));
    for (auto _ : state) {
        benchmark::DoNotOptimize(dravo::Pack7in8(packed, raw));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Pack7in8)->Arg(dravo::CHUNK_SIZE);

// Bytes processed counts the packed input: 4682 bytes, a whole 4096-byte chunk.
void BM_Unpack8to7(benchmark::State& state)
{
    const auto raw = RandomBytes(dravo::CHUNK_SIZE);
    std::vector<std::uint8_t> packed(dravo::PackedLength(dravo::CHUNK_SIZE));
    // Packing happens once, before the loop, so the loop times unpacking alone.
    dravo::Pack7in8(packed, raw);
    std::vector<std::uint8_t> out(raw.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(dravo::Unpack8to7(out, packed));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packed.size()));
}
BENCHMARK(BM_Unpack8to7);

void BM_SysExCrc32(benchmark::State& state)
{
    const auto data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dravo::SysExCrc32(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// A 4-byte input shows mostly the fixed cost of a call, and a whole chunk shows the cost per byte;
// zlib's CRC-32 below uses the same two sizes.
BENCHMARK(BM_SysExCrc32)->Arg(4)->Arg(dravo::CHUNK_SIZE);

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(4)->Arg(dravo::CHUNK_SIZE);

} // namespace
