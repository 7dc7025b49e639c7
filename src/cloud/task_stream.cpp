#include "cloud/task_stream.hpp"

#include <array>

#include "cloud/access_token.hpp"
#include "cloud/cloud_errors.hpp"
#include "cloud/cloud_http.hpp"
#include "cloud/task_events.hpp"

namespace tavro::cloud {
namespace {

constexpr std::string_view kStartFailedMessage =
    "Die Aufgabe konnte nicht gestartet werden. Prüfe Anmeldung, Konfiguration und Kontingent.";

NativeError stream_missing() {
  return native_error("STREAM_MISSING", "Der Dienst hat keinen Aufgaben-Stream geliefert.");
}
NativeError stream_incomplete() {
  return native_error("STREAM_INCOMPLETE",
                      "Die Verbindung endete vor Abschluss. Der bisherige Text bleibt erhalten.");
}

// Judges the head, cuts the body into blocks and relays each one in stream order.
class TaskStreamSink final : public net::HttpSink {
 public:
  TaskStreamSink(app::App& app, const TaskRun& run) : app_(app), run_(run) {}

  void on_head_fields(std::span<const net::HttpHeaderView> fields) override {
    fields_.clear();
    for (const auto& field : fields) fields_.emplace_back(field.name, field.value);
  }

  net::SinkVerdict on_head(long status, std::optional<std::uint64_t> content_length) override {
    if (status == 401 || status == 403)
      return fail(native_error("AUTH_REJECTED", kStartFailedMessage));
    if (status == 429) return fail(native_error("LIMIT_REACHED", kStartFailedMessage));
    if (status < 200 || status > 299) return fail(native_error("API_ERROR", kStartFailedMessage));
    const std::string* type = find_field(fields_, "content-type");
    if (type == nullptr || !is_visible_ascii(*type) || !type->starts_with("text/event-stream")) {
      return fail(stream_missing());
    }
    if (content_length && *content_length > kStreamLimit) return fail(errors::stream_size());
    return net::SinkVerdict::kContinue;
  }

  net::SinkVerdict on_body(std::string_view chunk) override {
    if (run_.handle.is_cancelled()) return net::SinkVerdict::kStop;
    if (auto fed = cutter_.feed(chunk); !fed) return fail(std::move(fed).error());
    while (auto block = cutter_.next_block()) {
      if (run_.handle.is_cancelled()) return net::SinkVerdict::kStop;
      auto read = read_task_block(*block);
      if (!read) return fail(std::move(read).error());
      if (read->ignored) continue;
      if (read->start_task_id) {
        auto* native = app_.state<app::NativeState>();
        auto ids = native == nullptr ? std::nullopt : native->server_task_ids.lock();
        if (!ids) return fail(native_state_error_record());
        (**ids)[run_.request_id] = *read->start_task_id;
      }
      const std::optional<bool> relayed = relay(*read);
      if (!relayed) return fail(native_state_error_record());
      if (!*relayed) return net::SinkVerdict::kStop;
      if (read->terminal) {
        terminal_ = true;
        return net::SinkVerdict::kStop;
      }
    }
    return net::SinkVerdict::kContinue;
  }

  const std::optional<NativeError>& failure() const { return failure_; }
  bool terminal() const { return terminal_; }

 private:
  // Sends the event unless the run was cancelled. The flag is read under the registry lock,
  // where `cancel_task` sets it and sends ABORTED, so no event of this run follows that one.
  // False when cancelled; nothing when the lock is broken.
  std::optional<bool> relay(const TaskBlock& read) {
    auto* native = app_.state<app::NativeState>();
    if (native == nullptr) return std::nullopt;
    auto registry = native->run_registry.lock();
    if (!registry) return std::nullopt;
    if (run_.handle.is_cancelled()) return false;
    emit_task_event(app_, run_.request_id, read.event, read.event_id);
    return true;
  }

  net::SinkVerdict fail(NativeError error) {
    failure_ = std::move(error);
    return net::SinkVerdict::kStop;
  }

  app::App& app_;
  const TaskRun& run_;
  HeaderFields fields_;
  SseCutter cutter_;
  std::optional<NativeError> failure_;
  bool terminal_ = false;
};

std::optional<NativeError> stream_task(app::App& app, const TaskRun& run) {
  const SecretText authorization = add_bearer_auth(run.token);
  std::vector<net::HttpHeaderView> headers{
      {"Authorization", authorization.view()},
      {"Accept", "text/event-stream"},
      {"Content-Type", "application/json"},
  };
  if (run.resume_after) headers.push_back({"Last-Event-ID", *run.resume_after});
  net::HttpRequest request;
  request.method = net::HttpMethod::kPost;
  request.url = run.url;
  request.headers = headers;
  request.body = run.body;

  TaskStreamSink sink(app, run);
  const net::HttpOutcome outcome =
      net::perform_http(build_cloud_http_client(), request, sink, run.handle.cancelled.get());
  if (sink.failure()) return sink.failure();
  if (sink.terminal() || run.handle.is_cancelled()) return std::nullopt;
  switch (outcome.abort) {
    case net::HttpAbort::kNone:
    case net::HttpAbort::kStopped:
      return stream_incomplete();
    case net::HttpAbort::kSetup:
      return errors::network_setup();
    case net::HttpAbort::kCancelled:
      return std::nullopt;
    default:
      return errors::network_error();
  }
}

// Removes this run's registry entry (or none left) and its stored task identifier; an entry
// of a newer run with the same identifier stays. True when the run was cancelled: read under
// the registry lock, where `cancel_task` sets the flag, so a cancel either came before this
// (and sent its own event) or finds no entry.
bool finish_run(app::App& app, const TaskRun& run) {
  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return run.handle.is_cancelled();
  auto registry = native->run_registry.lock();
  if (!registry) return run.handle.is_cancelled();
  auto entry = (*registry)->find(run.request_id);
  const bool own = entry == (*registry)->end() || entry->second.cancelled == run.handle.cancelled;
  if (own) {
    if (entry != (*registry)->end()) (*registry)->erase(entry);
    if (auto ids = native->server_task_ids.lock()) (*ids)->erase(run.request_id);
  }
  return run.handle.is_cancelled();
}

}  // namespace

void emit_task_event(app::App& app, std::string_view request_id,
                     const nlohmann::ordered_json& event,
                     const std::optional<std::string>& event_id) {
  try {
    app.platform().emit_to_all(std::string(kTaskEvent),
                               task_event_payload(request_id, event, event_id));
  } catch (...) {
    // The page learns nothing more of this run; the run itself goes on or ends as it would.
  }
}

void emit_task_error(app::App& app, std::string_view request_id, const NativeError& error) {
  emit_task_event(app, request_id, task_error_event(error), std::nullopt);
}

app::RunRegistry::iterator stop_task_run(app::App& app, app::RunRegistry& registry,
                                         app::RunRegistry::iterator entry) {
  const std::string request_id = entry->first;
  const app::RunHandle handle = entry->second;
  auto next = registry.erase(entry);
  handle.cancel();
  emit_task_error(app, request_id, native_error("ABORTED", "Aufgabe abgebrochen."));
  return next;
}

void run_task_stream(app::App& app, TaskRun run) {
  std::optional<NativeError> failure;
  try {
    failure = stream_task(app, run);
  } catch (...) {
    failure = native_state_error_record();
  }
  // The entry goes first: a page that resumes on this error must be admitted at once.
  const bool cancelled = finish_run(app, run);
  if (failure && !cancelled) emit_task_error(app, run.request_id, *failure);
}

}  // namespace tavro::cloud
