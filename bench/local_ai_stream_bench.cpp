// Throughput of the AI reply reader (block cutting, stream parsing, think-tag removal, text
// batching) on large recorded-style streams fed in network-sized chunks.
#include <benchmark/benchmark.h>

#include <string>

#include "local_ai/providers/provider_table.hpp"
#include "local_ai/turn_stream.hpp"

namespace {

using tavro::local_ai::TurnStream;

// Each on_chunk call gets at most this many bytes of the stream.
constexpr std::size_t kChunk = 16384;  // what libcurl hands over at most per callback

// Alternates "\n\n" and "\r\n\r\n" between events, so both separators are cut, and ends with the
// [DONE] line.
std::string openai_stream(std::size_t events) {
  std::string stream;
  for (std::size_t i = 0; i < events; ++i) {
    stream +=
        "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1,"
        "\"model\":\"gpt-5.1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Die Zelle "
        "teilt sich \\u00fcber mehrere Phasen. \"},\"finish_reason\":null}]}";
    stream += (i % 2 == 0) ? "\n\n" : "\r\n\r\n";
  }
  stream += "data: [DONE]\n\n";
  return stream;
}

// One block start, then `events` text deltas on index 0, then message_stop.
std::string anthropic_stream(std::size_t events) {
  std::string stream =
      "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
      "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n";
  for (std::size_t i = 0; i < events; ++i) {
    stream +=
        "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
        "\"delta\":{\"type\":\"text_delta\",\"text\":\"Mitose und Meiose unterscheiden sich. "
        "\"}}\n\n";
  }
  stream += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
  return stream;
}

std::string ollama_stream(std::size_t lines) {
  std::string stream;
  for (std::size_t i = 0; i < lines; ++i) {
    stream +=
        "{\"model\":\"qwen3:8b\",\"created_at\":\"2026-01-01T00:00:00Z\",\"message\":"
        "{\"role\":\"assistant\",\"content\":\"";
    stream += (i % 50 == 0) ? "<think>kurz</think>" : "Photosynthese braucht Licht. ";
    stream += "\"},\"done\":false}\n";
  }
  stream += "{\"done\":true,\"done_reason\":\"stop\"}\n";
  return stream;
}

// Large events (long reasoning, a long tool-call argument) arriving in many chunks.
std::string large_events() {
  // Two events only. The first holds a 500000-character reasoning field and the second a
  // 60000-character tool-call argument, so at 16384 bytes per chunk the first alone spans about 31
  // chunks.
  return "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"" + std::string(500000, 'r') +
         "\"}}]}\n\n" +
         "data: {\"choices\":[{\"delta\":{\"content\":\"x\",\"tool_calls\":[{\"index\":0,"
         "\"id\":\"c\",\"function\":{\"name\":\"f\",\"arguments\":\"" +
         std::string(60000, 'a') + "\"}}]}}]}\n\n";
}

void read_stream(benchmark::State& state, std::string_view provider, const std::string& stream) {
  // The provider row is looked up once and reused by every reader.
  const auto& row = **tavro::local_ai::providers::find_ai_provider(provider);
  for (auto _ : state) {
    const auto now = TurnStream::Clock::now();
    // A fresh reader is built on each pass, so no state carries over between iterations.
    TurnStream reader(row, now);
    std::size_t batches = 0;
    // Stops at the end of the stream or as soon as the reader reports done. substr clips the last
    // chunk to the bytes that remain.
    for (std::size_t at = 0; at < stream.size() && !reader.done(); at += kChunk) {
      // Every chunk is given the same time point the reader was built with.
      auto due = reader.on_chunk(std::string_view(stream).substr(at, kChunk), now);
      if (!due.ok()) {
        // A parse error ends the whole benchmark with the reader's message.
        state.SkipWithError(due.error().message.c_str());
        return;
      }
      // Counts the chunks after which on_chunk returned a due batch.
      batches += due->has_value() ? 1 : 0;
    }
    // finish() runs once per pass, after the last chunk fed.
    auto end = reader.finish();
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(batches);
  }
  // Bytes are counted as the full stream per iteration, even if the reader reported done before
  // the end.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_OpenAiStream(benchmark::State& state) {
  // Static, so the stream is built once and not on every benchmark repetition.
  static const std::string stream =
      openai_stream(9000);  // about 2 MiB, an answer near the length bound
  read_stream(state, "openai", stream);
}
void BM_AnthropicStream(benchmark::State& state) {
  static const std::string stream = anthropic_stream(10000);
  read_stream(state, "anthropic", stream);
}
void BM_OllamaStreamWithThinkTags(benchmark::State& state) {
  static const std::string stream = ollama_stream(10000);
  read_stream(state, "ollama", stream);
}
void BM_LargeEvents(benchmark::State& state) {
  static const std::string stream = large_events();
  // The large events are read with the "zai" provider row.
  read_stream(state, "zai", stream);
}

BENCHMARK(BM_OpenAiStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnthropicStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OllamaStreamWithThinkTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
