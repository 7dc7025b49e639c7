#include "windows/quit.hpp"

#include <string>
#include <vector>

#include "lib/diagnostics/diagnostic_log.hpp"
#include "platform/end_requests.hpp"

namespace tavro::windows {
namespace {

QuitState& quit_state(app::App& app) {
  if (auto* state = app.state<QuitState>()) return *state;
  return app.manage(std::make_shared<QuitState>());
}

// An end that did not wait for every page's word may have lost what that page held: the log
// says why it came and which pages had not answered.
void note_cut_short(const QuitPlan& plan, std::string_view cause) {
  if (plan.waiting_for().empty()) return;
  std::string windows;
  for (const auto& label : plan.waiting_for()) windows += (windows.empty() ? "" : ",") + label;
  (void)diagnostics::write_log_entry(
      "quit", "ended=" + std::string(cause) + " unanswered=\"" + windows + "\"");
}

void act(app::App& app, QuitPlan::Action action, std::string_view cause = {}) {
  auto& plan = quit_state(app).plan;
  if (action == QuitPlan::Action::kAskPages) {
    auto* end_requests = app.state<platform::EndRequests>();
    if (end_requests == nullptr) {
      // Nothing to time the bound with: waiting could last for ever.
      action = plan.bound_passed();
    } else {
      end_requests->after(kQuitSaveBound,
                          [&app] { act(app, quit_state(app).plan.bound_passed(), "bound"); });
      // Only pages showing our own page take the request; the others have nothing to write.
      std::vector<std::string> asked;
      auto& platform = app.platform();
      for (const auto& label : platform.window_labels()) {
        if (platform.deliver_to_label(label, std::string(kFlushEvent), "null")) {
          asked.push_back(label);
        }
      }
      action = plan.asked(asked);
    }
  }
  if (action != QuitPlan::Action::kEnd) return;
  if (!cause.empty()) note_cut_short(plan, cause);
  app.platform().request_exit(0);
}

}  // namespace

void request_quit(app::App& app) { act(app, quit_state(app).plan.request(), "again"); }

void watch_end_requests(app::App& app) {
  if (auto* end_requests = app.state<platform::EndRequests>()) {
    end_requests->watch([&app] { request_quit(app); });
  }
}

bool quitting(app::App& app) {
  auto* state = app.state<QuitState>();
  return state != nullptr && state->plan.ending();
}

app::CommandOutcome workspace_flushed(app::CommandCall& call) {
  act(call.app(), quit_state(call.app()).plan.answered(call.window_label()));
  return platform::Json();
}

}  // namespace tavro::windows
