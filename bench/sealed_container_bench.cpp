// Sealing and opening a 64 MiB draft, the largest a store file holds. Compare bytes_per_second
// with `openssl speed -evp aes-256-gcm` on the same machine (bench/run-sealed-container-bench.sh
// prints both); FreshBuffer shows what merely getting 64 MiB of new memory costs here, which
// every seal and open pays for its output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tavro/common/sealed_container.hpp"

namespace {

constexpr std::size_t kDraftSize = std::size_t{64} << 20;

const std::vector<std::uint8_t>& key() {
  static const std::vector<std::uint8_t> bytes(32, 0x42);
  return bytes;
}

const std::vector<std::uint8_t>& draft() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> text(kDraftSize);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
    return text;
  }();
  return bytes;
}

const tavro::ByteView kAssociatedData = tavro::as_byte_view("workspace.enc");

void Seal64MiB(benchmark::State& state) {
  for (auto _ : state) {
    auto sealed = tavro::seal_container(draft(), key(), kAssociatedData);
    if (!sealed.ok()) state.SkipWithError("seal failed");
    benchmark::DoNotOptimize(sealed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDraftSize));
}
BENCHMARK(Seal64MiB)->Unit(benchmark::kMillisecond);

void Open64MiB(benchmark::State& state) {
  const auto sealed = tavro::seal_container(draft(), key(), kAssociatedData);
  if (!sealed.ok()) {
    state.SkipWithError("seal failed");
    return;
  }
  for (auto _ : state) {
    auto opened = tavro::open_container(*sealed, key(), kAssociatedData);
    if (!opened.ok()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDraftSize));
}
BENCHMARK(Open64MiB)->Unit(benchmark::kMillisecond);

void FreshBuffer64MiB(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint8_t> buffer(kDraftSize);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDraftSize));
}
BENCHMARK(FreshBuffer64MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
