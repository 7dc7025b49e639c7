#include "windows/quit.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "lib/diagnostics/diagnostic_log.hpp"
#include "platform/end_requests.hpp"
#include "windows/unsaved_end.hpp"

namespace tavro::windows {
namespace {

QuitState& quit_state(app::App& app) {
  if (auto* state = app.state<QuitState>()) return *state;
  return app.manage(std::make_shared<QuitState>());
}

// An end that did not have every page's word, or had a page's word that its write failed, may
// have lost what that page held: the log says why it came, which pages had not answered (every
// window when the end came before they were asked), which could not write and which requests
// had come. Both are told to the student at the next start: a failed write as such, a missing
// word as changes that may not have been stored.
void note_end(app::App& app, const QuitPlan& plan, std::string_view cause) {
  std::vector<std::string> unanswered;
  if (cause.empty()) {
    // Every page answered.
  } else if (plan.pages_asked()) {
    unanswered.assign(plan.waiting_for().begin(), plan.waiting_for().end());
  } else {
    unanswered = app.platform().window_labels();
    std::sort(unanswered.begin(), unanswered.end());
  }
  const auto& unsaved = plan.unsaved();
  if (unanswered.empty() && unsaved.empty()) return;
  const auto joined = [](const auto& labels) {
    std::string text;
    for (const auto& label : labels) text += (text.empty() ? "" : ",") + std::string(label);
    return text;
  };
  std::string details = "ended=" + std::string(cause.empty() ? "answered" : cause) +
                        " unanswered=\"" + joined(unanswered) + "\"";
  if (!unsaved.empty()) details += " unsaved=\"" + joined(unsaved) + "\"";
  auto folder = end_note_folder(app);
  const auto note = unsaved.empty() ? EndNote::kUnanswered : EndNote::kUnsaved;
  if (!folder.has_value() || !mark_unsaved_end(*folder, note)) details += " note=failed";
  details += " requests=\"" + quit_causes_text(plan.causes()) + "\"";
  (void)diagnostics::write_log_entry("quit", details);
}

QuitCause cause_of(platform::EndSignal signal) {
  switch (signal) {
    case platform::EndSignal::kInterrupt:
      return QuitCause::kInterrupt;
    case platform::EndSignal::kHangUp:
      return QuitCause::kHangUp;
    case platform::EndSignal::kTerminate:
      break;
  }
  return QuitCause::kTerminate;
}

void act(app::App& app, QuitPlan::Action action, std::string_view cause = {});

// The pages are asked only once the stopped runs have ended, through the main thread's queue:
// the last events those runs sent (a turn's "cancelled", the text before it) were queued
// before, so each page has taken them when it writes. A run that does not end within
// kRunStopBound keeps the pages waiting no longer.
void ask_pages_once_runs_ended(app::App& app, platform::EndRequests& end_requests,
                               std::chrono::milliseconds waited) {
  if (quit_state(app).runs.all_ended() || waited >= kRunStopBound) {
    app.platform().post([&app] { act(app, quit_state(app).plan.runs_stopped()); });
    return;
  }
  end_requests.after(kRunStopPoll, [&app, &end_requests, waited] {
    ask_pages_once_runs_ended(app, end_requests, waited + kRunStopPoll);
  });
}

void act(app::App& app, QuitPlan::Action action, std::string_view cause) {
  auto& state = quit_state(app);
  auto& plan = state.plan;
  auto* end_requests = app.state<platform::EndRequests>();
  if (action == QuitPlan::Action::kStopRuns) {
    state.runs = stop_all_runs(app);
    if (end_requests == nullptr) {
      action = plan.runs_stopped();
    } else {
      end_requests->after(kQuitSaveBound,
                          [&app] { act(app, quit_state(app).plan.bound_passed(), "bound"); });
      ask_pages_once_runs_ended(app, *end_requests, std::chrono::milliseconds(0));
      return;
    }
  }
  if (action == QuitPlan::Action::kAskPages) {
    if (end_requests == nullptr) {
      // Nothing to time the bound with: waiting could last for ever.
      action = plan.bound_passed();
    } else {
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
  note_end(app, plan, cause);
  // The main loop is about to return: a request that comes now must not wait for it.
  if (end_requests != nullptr) end_requests->end_at_once();
  app.platform().request_exit(0);
}

}  // namespace

void request_quit(app::App& app, QuitCause cause) {
  act(app, quit_state(app).plan.request(cause), "again");
}

void watch_end_requests(app::App& app) {
  if (auto* end_requests = app.state<platform::EndRequests>()) {
    end_requests->watch(
        [&app](platform::EndSignal signal) { request_quit(app, cause_of(signal)); });
  }
}

bool quitting(app::App& app) {
  auto* state = app.state<QuitState>();
  return state != nullptr && state->plan.ending();
}

app::CommandOutcome workspace_flushed(app::CommandCall& call) {
  // Without the argument the page wrote what it held (pages from before it was told).
  auto written = call.args().optional<bool>("written");
  if (!written) return std::move(written).rejection();
  act(call.app(),
      quit_state(call.app()).plan.answered(call.window_label(), written->value_or(true)));
  return platform::Json();
}

}  // namespace tavro::windows
