/*
 * Two page commands for the stored cloud session. get_session loads it on the blocking pool
 * through load_session. set_session checks a given text, then stores or deletes the session under
 * the store lock and announces the change.
 */
#include "store/session_commands.hpp"

#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "store/session_store.hpp"

namespace tavro::store {

app::CommandOutcome get_session(app::CommandCall& call) {
  auto supabase_url = call.args().optional<std::string>("supabaseUrl");
  if (!supabase_url) return std::move(supabase_url).rejection();
  auto session = load_session(call.app(), *supabase_url);
  if (!session) return std::move(session).error();
  // No stored session, or none for this supabaseUrl, answers JSON null rather than an error.
  if (!*session) return platform::Json(nullptr);
  platform::Json reply(std::move(**session));
  return reply;
}

app::CommandOutcome set_session(app::CommandCall& call) {
  auto session = call.args().optional<std::string>("session");
  if (!session) return std::move(session).rejection();
  auto supabase_url = call.args().optional<std::string>("supabaseUrl");
  if (!supabase_url) return std::move(supabase_url).rejection();
  if (*session) {
    if (auto checked = check_session_text(**session); !checked) return std::move(checked).error();
  }

  app::App& app = call.app();
  const std::string window_label = call.window_label();
  // Captures by reference: run_blocking_call waits for the work, so session, supabase_url and
  // window_label are still alive while it runs.
  auto changed = run_blocking_call(app, [&]() -> Result<Ok> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    auto* native = app.state<app::NativeState>();
    return set_session_locked(*native, store->access, *session, *supabase_url,
                              [&] { return announce_session(app, window_label); });
  });
  if (!changed) return std::move(changed).error();
  return platform::Json(nullptr);
}

}  // namespace tavro::store
