/*
 * Starts and cancels cloud tasks for the page. start_task validates the request, route, origin,
 * token and optional resume cursor. It then records the run under its request id in the run
 * registry and hands a TaskRun to the blocking pool, where run_task_stream carries it. cancel_task
 * stops a registered local run and takes the server task id stored for the request or the one the
 * page gives. It then posts to "/v1/tasks/<id>/cancel" and reports whether the service confirmed
 * the cancel. The run registry and server_task_ids in NativeState are each held only inside a
 * brace scope, never across network work.
 */
#include "cloud/task_commands.hpp"

#include <memory>

#include "cloud/access_token.hpp"
#include "cloud/cloud_errors.hpp"
#include "cloud/cloud_http.hpp"
#include "cloud/cloud_route.hpp"
#include "cloud/task_events.hpp"
#include "cloud/task_input.hpp"
#include "cloud/task_stream.hpp"
#include "store/blocking_call.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/uuid.hpp"
#include "tavro/common/web_url_serialize.hpp"

namespace tavro::cloud {
namespace {

// Returned both when kMaxRuns runs are registered and when this request id is already registered.
NativeError task_running() {
  return native_error("TASK_RUNNING",
                      "Es laufen bereits Aufgaben oder diese Anfrage wurde schon gestartet.");
}

// Reads the status of a reply and stops: the body of a cancel reply is not read.
class StatusOnlySink final : public net::HttpSink {
 public:
  // Stopping right after the head keeps only the status; no body byte is handed to this sink.
  net::SinkVerdict on_head(long status, std::optional<std::uint64_t>) override {
    status_ = status;
    return net::SinkVerdict::kStop;
  }
  net::SinkVerdict on_body(std::string_view) override { return net::SinkVerdict::kStop; }
  long status() const { return status_; }

 private:
  long status_ = 0;
};

// Posts with only the bearer authorization. Without a reply head, a setup abort and other network
// failures give different errors. A status outside 200..299, such as 404 or 409, gives
// CANCEL_NOT_CONFIRMED.
Status send_cancel(const std::string& url, const SecretText& token) {
  const SecretText authorization = add_bearer_auth(token);
  const std::array<net::HttpHeaderView, 1> headers{{{"Authorization", authorization.view()}}};
  net::HttpRequest request;
  request.method = net::HttpMethod::kPost;
  request.url = url;
  request.headers = headers;
  StatusOnlySink sink;
  const net::HttpOutcome outcome =
      net::perform_http(build_cloud_http_client(), request, sink, nullptr);
  if (!outcome.head_received) {
    return outcome.abort == net::HttpAbort::kSetup ? errors::network_setup()
                                                   : errors::network_error();
  }
  if (sink.status() < 200 || sink.status() > 299) {
    return native_error("CANCEL_NOT_CONFIRMED",
                        "Die lokale Aufgabe wurde abgebrochen; der Server hat den Abbruch noch "
                        "nicht bestätigt.");
  }
  return Ok{};
}

NativeError server_id_invalid() {
  return native_error("TASK_SERVER_ID_INVALID", "Die Server-Aufgaben-ID ist ungültig.");
}

}  // namespace

app::CommandOutcome start_task(app::CommandCall& call) {
  auto request = call.args().required<nlohmann::json>("request");
  if (!request) return std::move(request).rejection();
  auto resume_after = call.args().optional<std::string>("resumeAfter");
  if (!resume_after) return std::move(resume_after).rejection();
  auto expected_origin = call.args().optional<std::string>("expectedOrigin");
  if (!expected_origin) return std::move(expected_origin).rejection();

  // The request is validated and serialised before settings or token are read, so a malformed
  // request needs no further lookups.
  auto input = read_task_input(*request);
  if (!input) return std::move(input).error();
  app::App& app = call.app();
  auto settings = settings_snapshot(app);
  if (!settings) return std::move(settings).error();
  // The route is fixed; it is resolved against the current api base so the page's expected origin
  // can be compared with it.
  auto target = resolve_cloud_route(*settings, "api", "/v1/tasks", "POST");
  if (!target) return std::move(target).error();
  if (auto same = check_expected_origin(*target, *expected_origin); !same) {
    return std::move(same).error();
  }
  auto token = read_access_token(app, settings->supabase_url);
  if (!token) return std::move(token).error();
  // The cursor is checked for form only; the raw string, not the parsed value, goes into the run.
  if (*resume_after) {
    if (auto cursor = parse_resume_cursor(**resume_after); !cursor) {
      return std::move(cursor).error();
    }
  }

  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  // The run is filled completely before registration; afterwards it is only moved into the spawned
  // task.
  auto run = std::make_shared<TaskRun>();
  run->request_id = input->request_id;
  run->handle.kind = app::RunKind::kCloudTask;
  run->url = serialize_url(*target);
  run->token = std::move(*token);
  run->body = std::move(input->body);
  run->resume_after = std::move(*resume_after);
  {
    auto registry = native_state_error(native->run_registry);
    if (!registry) return std::move(registry).error();
    // The check and the insert happen under one lock, so two starts with the same request id
    // cannot both pass.
    if ((*registry)->size() >= app::kMaxRuns || (*registry)->contains(run->request_id)) {
      return task_running();
    }
    (*registry)->emplace(run->request_id, run->handle);
  }
  try {
    // The stream waits on the network for minutes: it runs on the blocking pool, which grows.
    app.runtime().spawn_blocking([&app, run] { run_task_stream(app, std::move(*run)); });
  } catch (...) {
    // If spawning throws, the entry is removed again so the request id can be started later; the
    // run never began.
    if (auto registry = native->run_registry.lock()) (*registry)->erase(run->request_id);
    return native_state_error_record();
  }
  // Null only means admitted and started; how the task ends arrives as events.
  return platform::Json(nullptr);
}

app::CommandOutcome cancel_task(app::CommandCall& call) {
  auto request_id = call.args().required<std::string>("requestId");
  if (!request_id) return std::move(request_id).rejection();
  auto given_task_id = call.args().optional<std::string>("taskId");
  if (!given_task_id) return std::move(given_task_id).rejection();

  // Only the request id's form is checked; a valid id with no registered run simply stops nothing.
  if (!parse_uuid(*request_id)) {
    return native_error("TASK_REQUEST_ID_INVALID", "Ungültige Aufgaben-ID.");
  }
  app::App& app = call.app();
  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  {
    auto registry = native_state_error(native->run_registry);
    if (!registry) return std::move(registry).error();
    auto entry = (*registry)->find(*request_id);
    // The local run is stopped before any server call, so it ends even when the cancel below
    // fails.
    if (entry != (*registry)->end()) stop_task_run(app, **registry, entry);
  }
  if (*given_task_id && !parse_uuid(**given_task_id)) return server_id_invalid();
  std::optional<std::string> stored;
  {
    auto ids = native_state_error(native->server_task_ids);
    if (!ids) return std::move(ids).error();
    // The stored id is removed whether or not the cancel succeeds, so a later cancel for this
    // request without taskId gets CANCEL_LOCAL_ONLY.
    if (auto entry = (*ids)->find(*request_id); entry != (*ids)->end()) {
      stored = std::move(entry->second);
      (*ids)->erase(entry);
    }
  }
  // A stored id wins. A different given id is refused, and a matching or missing one leaves the
  // stored id in use.
  if (stored && *given_task_id && *stored != **given_task_id) {
    return native_error("TASK_ID_MISMATCH",
                        "Die Server-Aufgaben-ID stimmt nicht mit dieser Anfrage überein.");
  }
  const std::optional<std::string> task_id = stored ? stored : *given_task_id;
  // With neither a stored nor a given id, the local stop is all that happened.
  if (!task_id) {
    return native_error("CANCEL_LOCAL_ONLY",
                        "Die lokale Anfrage ist abgebrochen; vor dem ersten Server-Ereignis ist "
                        "kein Server-Abbruch bestätigt.");
  }
  auto settings = settings_snapshot(app);
  if (!settings) return std::move(settings).error();
  // The id is a UUID here, from the stored map or the check above, so the path fits the
  // task-cancel route.
  auto target = resolve_cloud_route(*settings, "api", "/v1/tasks/" + *task_id + "/cancel", "POST");
  if (!target) return std::move(target).error();
  auto token = read_access_token(app, settings->supabase_url);
  if (!token) return std::move(token).error();
  const std::string url = serialize_url(*target);
  // The network wait goes through run_blocking_call, and its result is awaited here; url and token
  // are captured by reference for that call.
  auto sent = store::run_blocking_call(
      app, [&url, &token]() -> Result<Ok> { return send_cancel(url, *token); });
  if (!sent) return std::move(sent).error();
  return platform::Json(nullptr);
}

}  // namespace tavro::cloud
