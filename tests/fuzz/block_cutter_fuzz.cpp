// The cutter of streamed replies into events (server-sent events) or lines (NDJSON), fed the
// input in chunks whose sizes the input's first bytes choose.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "local_ai/block_cutter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro::local_ai;
  if (size < 2) return 0;
  const auto kind =
      data[0] % 2 == 0 ? providers::StreamKind::kOpenAiChunks : providers::StreamKind::kOllamaLines;
  const std::size_t chunk = 1 + data[1] % 64;
  const auto body = tavro::fuzz::as_text(data + 2, size - 2);

  BlockCutter cutter(kind);
  std::size_t delivered = 0;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    if (!cutter.append(body.substr(at, chunk)).ok()) return 0;
    while (true) {
      const auto block = cutter.next_block();
      if (!block || !block.value()) break;
      delivered += block.value()->size();
    }
  }
  const auto rest = cutter.take_rest();
  tavro::fuzz::require(delivered + rest.size() <= body.size(), "no byte appears twice");
  tavro::fuzz::require(cutter.buffered() == 0, "taking the rest empties the cutter");
  return 0;
}
