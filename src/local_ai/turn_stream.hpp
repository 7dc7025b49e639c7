// The reading side of one model turn without any I/O: received body chunks and the time in,
// text batches and the end-of-turn outcome out. The runner only moves bytes and events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "local_ai/block_cutter.hpp"
#include "local_ai/error_mapping.hpp"
#include "local_ai/stream_state.hpp"
#include "local_ai/text_batcher.hpp"
#include "local_ai/turn_record.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

inline constexpr std::uint64_t kMaxReplyBytes = 16777216;
inline constexpr std::uint64_t kMaxAnswerBytes = 409600;

struct TurnEnd {
  std::optional<std::string> last_text;  // sent as one last text event before "done"
  TurnRecord record;
};

class TurnStream {
 public:
  using Clock = TextBatcher::Clock;

  TurnStream(const providers::AiProvider& provider, Clock::time_point start)
      : state_(provider), cutter_(provider.stream_kind), batcher_(start) {}

  // The 200 reply head arrived: the batching clock starts here, so a slow head does not
  // count against the first batch.
  void on_head(Clock::time_point now) { batcher_.restart(now); }

  // One body chunk of a 200 reply. Gives the text batch to send now, if one is due. A failure
  // ends the turn with that error.
  Result<std::optional<std::string>> on_chunk(std::string_view chunk, Clock::time_point now);

  // The stream said it is complete: stop reading after this chunk.
  bool done() const { return state_.done; }

  // The body read failed. Nothing when answer text already arrived: the turn finishes as cut
  // short, and the unfinished event or line it broke off in is dropped rather than read as a
  // last block (it cannot be complete). Otherwise the error that ends the turn.
  std::optional<NativeError> on_read_failure(TransportFailure failure);

  // The reply ended (or the stream said done): parses the unterminated rest and builds the
  // record. AI_EMPTY when there was neither answer text nor a tool call.
  Result<TurnEnd> finish();

  const AiStreamState& state() const { return state_; }

 private:
  AiStreamState state_;
  BlockCutter cutter_;
  TextBatcher batcher_;
  std::uint64_t received_bytes_ = 0;
  std::string chunk_text_;
};

}  // namespace tavro::local_ai
