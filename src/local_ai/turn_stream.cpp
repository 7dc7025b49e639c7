/*
 * Each body chunk is counted against the reply limit, cut into complete blocks and parsed into
 * answer text that the batcher holds until a batch is due; finish then parses the unterminated
 * rest, hands over the last batch and builds the record.
 */
#include "local_ai/turn_stream.hpp"

#include "local_ai/ai_errors.hpp"
#include "local_ai/stream_parser.hpp"

namespace tavro::local_ai {

Result<std::optional<std::string>> TurnStream::on_chunk(std::string_view chunk,
                                                        Clock::time_point now) {
  // The limit counts raw body bytes as they arrive, stream framing included, not only answer text.
  received_bytes_ += chunk.size();
  if (received_bytes_ > kMaxReplyBytes) return errors::reply_too_large();
  if (Status added = cutter_.append(chunk); !added) return std::move(added).error();

  // The buffer is reused for every chunk and holds only the text parsed from this one.
  chunk_text_.clear();
  // Every complete block of the chunk is handled, also after the stream said done.
  while (true) {
    Result<std::optional<std::string_view>> block = cutter_.next_block();
    if (!block) return std::move(block).error();
    if (!*block) break;
    if (Status parsed = parse_ai_stream_line(state_, **block, chunk_text_); !parsed) {
      return std::move(parsed).error();
    }
  }
  batcher_.add(chunk_text_);
  if (state_.answer_length > kMaxAnswerBytes) return errors::answer_too_long();
  return batcher_.take_due(now);
}

std::optional<NativeError> TurnStream::on_read_failure(TransportFailure failure) {
  // Once any answer text has arrived, the read error is dropped and the turn finishes with
  // interrupted set.
  if (state_.answer_length > 0) {
    state_.interrupted = true;
    (void)cutter_.take_rest();
    return std::nullopt;
  }
  return failure == TransportFailure::kTimeout ? errors::timeout() : errors::interrupted();
}

Result<TurnEnd> TurnStream::finish() {
  std::string rest_text;
  if (Status flushed = flush_stream_rest(state_, cutter_.take_rest(), rest_text); !flushed) {
    return std::move(flushed).error();
  }
  batcher_.add(rest_text);
  if (state_.answer_length > kMaxAnswerBytes) return errors::answer_too_long();
  TurnEnd end{batcher_.take_rest(), finalize_turn(state_)};
  // A reply made only of tool calls still counts as a reply.
  if (state_.answer_length == 0 && end.record.tool_calls.empty()) return errors::empty();
  return end;
}

}  // namespace tavro::local_ai
