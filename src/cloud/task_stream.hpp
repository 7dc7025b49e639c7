// The background run of one cloud task: sends it, reads its event stream within the limits,
// relays every event to the pages as "tavro:task-event", keeps the service's task identifier
// for `cancel_task`, and turns every local failure into one error event.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"
#include "lib/native_state.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::cloud {

inline constexpr std::string_view kTaskEvent = "tavro:task-event";

struct TaskRun {
  std::string request_id;
  std::string url;   // serialised target
  SecretText token;  // the access token
  std::string body;  // the request as compact JSON
  std::optional<std::string> resume_after;
  app::RunHandle handle;
};

// Sends "tavro:task-event" to every window; a failure to send is ignored.
void emit_task_event(app::App& app, std::string_view request_id,
                     const nlohmann::ordered_json& event,
                     const std::optional<std::string>& event_id);
// The error event {"type":"error","code","message"}, without identifier.
void emit_task_error(app::App& app, std::string_view request_id, const NativeError& error);

// Stops the run registered under entry on this side, as `cancel_task` does: the entry goes, its
// flag is set and the pages hear ABORTED for it; the run sends nothing more. The caller holds
// the registry lock (the run reads its flag under it). Returns the position after entry.
app::RunRegistry::iterator stop_task_run(app::App& app, app::RunRegistry& registry,
                                         app::RunRegistry::iterator entry);

// Runs on the calling thread until the stream ends, the flag is set or a failure stops it.
// Its registry entry (and the stored task identifier) is removed before its last event.
void run_task_stream(app::App& app, TaskRun run);

}  // namespace tavro::cloud
