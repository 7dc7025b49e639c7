// How long a web view waits for the largest embedded file: lookup plus decompression.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "context/asset_table.hpp"

namespace {

void BM_ServeLargestAsset(benchmark::State& state) {
  const tavro::context::AssetTable table;
  // entries() is taken once, outside the timed loop, so its cost is not part of either
  // measurement.
  const auto entries = table.entries();
  // max_element with this size comparator returns the first entry of greatest size, or end() on an
  // empty table, which the next check turns into a skipped benchmark.
  const auto largest = std::max_element(
      entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
  if (largest == entries.end()) {
    state.SkipWithError("no embedded assets");
    return;
  }
  // The path is copied once before the loop, so each timed iteration is only the serve_asset call.
  const std::string path(largest->path);
  state.SetLabel(path);
  for (auto _ : state) {
    auto asset = tavro::context::serve_asset(table, path);
    benchmark::DoNotOptimize(asset);
  }
  // Throughput counts the entry's size field once per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(largest->size));
}
BENCHMARK(BM_ServeLargestAsset)->Unit(benchmark::kMillisecond);

void BM_LookUpIndexPage(benchmark::State& state) {
  const tavro::context::AssetTable table;
  // The looked-up path carries a query string, and it is timed exactly as written.
  for (auto _ : state) benchmark::DoNotOptimize(table.find("/index.html?window=bar"));
}
BENCHMARK(BM_LookUpIndexPage);

}  // namespace
