/*
 * Runs one model turn end to end. It builds the request, posts it and streams a 200 reply through
 * TurnStream. A non-200 reply leads to a retry with changed request switches for as long as
 * choose_retry picks a change. run_ai_turn wraps this: it forwards text batches as events, removes
 * the turn's own registry entry, then sends a done or failure event. TurnSink joins the HTTP
 * client's callbacks to the stream and keeps the status, any stream error, and the error body of a
 * non-200 reply.
 */
#include "local_ai/turn_runner.hpp"

#include <string>
#include <utility>

#include "local_ai/ai_errors.hpp"
#include "local_ai/ai_http.hpp"
#include "local_ai/local_ai_event.hpp"
#include "local_ai/request_body.hpp"
#include "local_ai/request_headers.hpp"
#include "local_ai/request_switches.hpp"
#include "local_ai/turn_stream.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::local_ai {
namespace {

// A copy of the key for the header builder, wiped when the attempt is over.
class KeyCopy {
 public:
  // An absent key leaves text_ empty, and the header builder then gets no key.
  explicit KeyCopy(const std::optional<SecretText>& key) {
    if (key) text_.emplace(key->view());
  }
  KeyCopy(const KeyCopy&) = delete;
  KeyCopy& operator=(const KeyCopy&) = delete;
  ~KeyCopy() {
    // The whole capacity is wiped, not only the size, so bytes past the string's end are cleared
    // too.
    if (text_) wipe_memory(text_->data(), text_->capacity());
  }
  const std::optional<std::string>& get() const { return text_; }

 private:
  std::optional<std::string> text_;
};

// Reads one reply: a 200 goes through the turn stream, any other status keeps its error body.
class TurnSink final : public net::HttpSink {
 public:
  TurnSink(TurnStream& stream, const TextEmitter& emit_text)
      : stream_(stream), emit_text_(emit_text) {}

  net::SinkVerdict on_head(long status, std::optional<std::uint64_t> content_length) override {
    status_ = status;
    // On a 200, a declared length over kMaxReplyBytes stops the read before any body arrives.
    if (status == 200 && content_length && *content_length > kMaxReplyBytes) {
      error_ = errors::reply_too_large();
      return net::SinkVerdict::kStop;
    }
    // The stream's timing starts again at the head of a 200 reply.
    if (status == 200) stream_.on_head(TurnStream::Clock::now());
    return net::SinkVerdict::kContinue;
  }

  net::SinkVerdict on_body(std::string_view chunk) override {
    // A non-200 body goes to the error-body sink, and that sink's verdict is passed on.
    if (status_ != 200) return error_body_.on_body(chunk);
    Result<std::optional<std::string>> batch = stream_.on_chunk(chunk, TurnStream::Clock::now());
    if (!batch) {
      error_ = std::move(batch).error();
      return net::SinkVerdict::kStop;
    }
    // on_chunk gives a batch only when one is due, so text may stay held until a later chunk.
    if (*batch) emit_text_(**batch);
    // Once the stream reports done, reading stops even if more bytes could follow.
    if (stream_.done()) {
      stream_said_done_ = true;
      return net::SinkVerdict::kStop;
    }
    return net::SinkVerdict::kContinue;
  }

  long status() const { return status_; }
  const std::optional<NativeError>& error() const { return error_; }
  bool stream_said_done() const { return stream_said_done_; }
  std::string error_body() const { return error_body_.text(); }

 private:
  TurnStream& stream_;
  const TextEmitter& emit_text_;
  long status_ = 0;
  std::optional<NativeError> error_;
  bool stream_said_done_ = false;
  ErrorBodySink error_body_;
};

}  // namespace

Result<TurnRecord> execute_ai_turn(const AiTurnJob& job, const TextEmitter& emit_text) {
  const AiTurnInput& input = job.input;
  const providers::AiProvider& provider = *input.provider;
  // Read before each attempt and passed to the HTTP client, so a cancel ends both the loop and a
  // read in progress.
  const std::atomic<bool>* cancel = job.handle.cancelled.get();
  const net::HttpClientConfig config = ai_client_config(provider.local);

  // Switches change only through apply_retry, so each retry rebuilds the body with the changes
  // made so far.
  RequestSwitches switches = initial_switches(input);
  unsigned retries = 0;
  while (true) {
    if (cancel->load()) return errors::cancelled();
    Result<AiRequestBody> body = build_ai_request_body(input, switches);
    if (!body) return std::move(body).error();
    Result<std::string> body_text = serialize_request_body(body->body);
    if (!body_text) return std::move(body_text).error();

    // A new key copy for each attempt, wiped when the iteration ends.
    const KeyCopy key(job.key);
    Result<HttpHeaders> headers =
        ai_chat_request_headers(provider, key.get(), body->anthropic_beta);
    if (!headers) return std::move(headers).error();
    const std::vector<net::HttpHeaderView> views = header_views(*headers);

    // A new stream and sink for each attempt, so a retry starts from empty stream state.
    TurnStream stream(provider, TurnStream::Clock::now());
    TurnSink sink(stream, emit_text);
    const net::HttpRequest request{.method = net::HttpMethod::kPost,
                                   .url = provider.chat_url,
                                   .headers = views,
                                   .body = *body_text};
    const net::HttpOutcome outcome = net::perform_http(config, request, sink, cancel);

    // Cancellation takes precedence over every other outcome.
    if (outcome.abort == net::HttpAbort::kCancelled) return errors::cancelled();
    // Failures for which no reply head arrived are mapped here.
    if (auto failure = failure_without_head(provider, outcome)) return *failure;

    const auto status = static_cast<std::uint16_t>(sink.status());
    if (sink.status() != 200) {
      // What was kept of the error body is judged, also when reading it broke off.
      const std::string error_body = sink.error_body();
      if (provider.api_kind == providers::ApiKind::kBuiltIn) {
        // The built-in service's own mapping is tried first. When it gives nothing, the general
        // retry path applies.
        if (auto own = map_builtin_http_status(status, error_body)) return *own;
      }
      const RetryChange change = choose_retry(status, error_body, switches, input, retries);
      // choose_retry gets the status, the body, the current switches and the retry count. kNone
      // ends the turn with the mapped HTTP error.
      if (change == RetryChange::kNone) return map_ai_http_status(status, error_body);
      apply_retry(change, switches);
      ++retries;
      continue;
    }

    // An error the sink recorded (a stream error or an oversized reply) takes precedence over the
    // transport outcome.
    if (sink.error()) return *sink.error();
    switch (outcome.abort) {
      case net::HttpAbort::kNone:
      case net::HttpAbort::kStopped:
        break;
      case net::HttpAbort::kTimeout:
      case net::HttpAbort::kTransport:
      case net::HttpAbort::kTooLarge:
      case net::HttpAbort::kRefused:
      case net::HttpAbort::kSetup:
        // A broken read is handed to the stream, which either gives a failure or lets the turn
        // finish with what arrived.
        if (auto failure = stream.on_read_failure(transport_failure_of(outcome.abort))) {
          return *failure;
        }
        break;
      case net::HttpAbort::kCancelled:
        return errors::cancelled();
    }
    // finish handles what is left of the stream and builds the record. The last held text is
    // emitted before the record is returned.
    Result<TurnEnd> end = stream.finish();
    if (!end) return std::move(end).error();
    if (end->last_text) emit_text(*end->last_text);
    return std::move(end->record);
  }
}

void emit_local_ai_payload(app::App& app, const std::optional<std::string>& payload) {
  if (!payload) return;
  try {
    app.platform().emit_to_all(std::string(kLocalAiEvent), *payload);
  } catch (...) {
    // A payload that cannot be delivered is dropped; the turn goes on.
  }
}

void run_ai_turn(app::App& app, AiTurnJob job) {
  const std::string request_id = job.input.request_id;
  // Any exception from the turn becomes a generic failure, so the registry cleanup and the final
  // event below still run.
  Result<TurnRecord> outcome = [&]() -> Result<TurnRecord> {
    try {
      return execute_ai_turn(job, [&](std::string_view text) {
        emit_local_ai_payload(app, text_event_payload(request_id, text));
      });
    } catch (...) {
      return errors::failed();
    }
  }();

  // Only this turn's own entry goes: a cancelled id may already have been started again.
  if (auto* native = app.state<app::NativeState>()) {
    if (auto registry = native->run_registry.lock()) {
      auto entry = (*registry)->find(request_id);
      // Comparing the cancel-flag pointers tells this turn's entry apart from a newer one with the
      // same id.
      if (entry != (*registry)->end() && entry->second.cancelled == job.handle.cancelled) {
        (*registry)->erase(entry);
      }
    }
  }

  // The done or failure event goes out only after the registry entry has been handled.
  if (outcome) {
    emit_local_ai_payload(app, done_event_payload(request_id, *outcome));
  } else {
    // The handle's cancel state is sent along with the error.
    emit_local_ai_payload(
        app, failure_event_payload(request_id, outcome.error(), job.handle.is_cancelled()));
  }
}

}  // namespace tavro::local_ai
