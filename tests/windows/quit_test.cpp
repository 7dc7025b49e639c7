// Ending the program: the running AI answers, cloud tasks and capture helpers are stopped, the
// pages are asked to write what they hold once those runs have ended, the program waits for
// their word at most the bound; further requests join that end, and only the student's second
// one ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_commands.hpp"
#include "capture/helper_process.hpp"
#include "lib/native_state.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/app_folders.hpp"
#include "windows/quit.hpp"
#include "windows/quit_plan.hpp"
#include "windows/unsaved_end.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using Action = QuitPlan::Action;
using platform::EmittedEvent;
using platform::EndSignal;
constexpr auto kMenu = QuitCause::kMenu;
constexpr auto kInt = QuitCause::kInterrupt;
constexpr auto kTerm = QuitCause::kTerminate;
constexpr auto kHup = QuitCause::kHangUp;

TEST(QuitPlan, WaitsForEveryAskedPageThenEnds) {
  QuitPlan plan;
  EXPECT_FALSE(plan.ending());
  EXPECT_EQ(plan.request(kMenu), Action::kStopRuns);
  EXPECT_TRUE(plan.ending());
  // A word while the runs stop answers no request of this end.
  EXPECT_EQ(plan.answered("bar"), Action::kNone);
  EXPECT_EQ(plan.runs_stopped(), Action::kAskPages);
  EXPECT_EQ(plan.runs_stopped(), Action::kNone);
  EXPECT_EQ(plan.asked({"bar", "workspace"}), Action::kNone);
  EXPECT_EQ(plan.answered("workspace"), Action::kNone);
  EXPECT_EQ(plan.answered("workspace"), Action::kNone);  // a second word from one page
  EXPECT_EQ(plan.answered("other"), Action::kNone);      // a window that was not asked
  EXPECT_EQ(plan.answered("bar"), Action::kEnd);
  // Ended: nothing asks for a second end.
  EXPECT_EQ(plan.bound_passed(), Action::kNone);
  EXPECT_EQ(plan.request(kMenu), Action::kNone);
  EXPECT_EQ(plan.answered("bar"), Action::kNone);
  EXPECT_EQ(plan.causes(), std::vector<QuitCause>{kMenu});
}

TEST(QuitPlan, TheBoundOrTheStudentsSecondRequestEndsAtOnce) {
  QuitPlan bound;
  bound.request(kTerm);
  bound.runs_stopped();
  bound.asked({"bar", "workspace"});
  bound.answered("bar");
  EXPECT_EQ(bound.bound_passed(), Action::kEnd);
  EXPECT_TRUE(bound.pages_asked());
  EXPECT_EQ(bound.waiting_for(), (std::set<std::string, std::less<>>{"workspace"}));

  QuitPlan twice;
  twice.request(kMenu);
  twice.runs_stopped();
  twice.asked({"bar"});
  EXPECT_EQ(twice.request(kMenu), Action::kEnd);
  EXPECT_EQ(twice.answered("bar"), Action::kNone);

  // Runs that do not stop hold nothing up: the bound and a second request end it all the same,
  // before any page was asked.
  QuitPlan stuck;
  stuck.request(kHup);
  EXPECT_EQ(stuck.bound_passed(), Action::kEnd);
  EXPECT_EQ(stuck.runs_stopped(), Action::kNone);
  EXPECT_FALSE(stuck.pages_asked());
  QuitPlan stuck_twice;
  stuck_twice.request(kInt);
  EXPECT_EQ(stuck_twice.request(kInt), Action::kEnd);
  EXPECT_FALSE(stuck_twice.pages_asked());
}

// At a logout the desktop sends SIGTERM and SIGHUP one right after the other; a script may
// signal twice; the student may press Ctrl+C while the desktop ends the session. Each request
// after the first joins the end under way, which still asks the pages and waits for their word;
// only the student's own second request (Quit or Ctrl+C after Quit or Ctrl+C) ends at once.
TEST(QuitPlan, RequestsThatComeTogetherAreOneEnd) {
  struct Case {
    std::vector<QuitCause> requests;
    std::optional<std::size_t> ends_at;  // the request that ends at once, if one does
  };
  const std::vector<Case> cases = {
      {{kTerm, kHup}, std::nullopt},
      {{kHup, kTerm}, std::nullopt},
      {{kTerm, kTerm, kHup, kHup}, std::nullopt},
      {{kTerm, kInt}, std::nullopt},
      {{kInt, kTerm, kHup}, std::nullopt},
      {{kMenu, kHup}, std::nullopt},
      {{kInt, kInt}, 1},
      {{kMenu, kMenu}, 1},
      {{kMenu, kInt}, 1},
      {{kTerm, kHup, kInt, kInt}, 3},
      {{kTerm, kMenu, kHup, kInt}, 3},
  };
  for (const auto& c : cases) {
    // The later requests arrive while the runs stop, or while the pages write.
    for (const bool pages_asked : {false, true}) {
      std::string name = pages_asked ? "while the pages write:" : "while the runs stop:";
      for (const auto cause : c.requests) name += " " + std::string(quit_cause_name(cause));
      SCOPED_TRACE(name);
      QuitPlan plan;
      ASSERT_EQ(plan.request(c.requests[0]), Action::kStopRuns);
      if (pages_asked) {
        ASSERT_EQ(plan.runs_stopped(), Action::kAskPages);
        ASSERT_EQ(plan.asked({"bar", "workspace"}), Action::kNone);
      }
      std::optional<std::size_t> ended_at;
      for (std::size_t i = 1; i < c.requests.size(); ++i) {
        const auto action = plan.request(c.requests[i]);
        if (action == Action::kEnd && !ended_at) ended_at = i;
        if (!ended_at) {
          EXPECT_EQ(action, Action::kNone);
        }
      }
      EXPECT_EQ(ended_at, c.ends_at);
      EXPECT_EQ(plan.causes(), c.requests);
      if (c.ends_at) continue;
      // Joined: the pages are asked once and their word still ends it.
      if (!pages_asked) {
        EXPECT_EQ(plan.runs_stopped(), Action::kAskPages);
        EXPECT_EQ(plan.asked({"bar", "workspace"}), Action::kNone);
      }
      EXPECT_EQ(plan.runs_stopped(), Action::kNone);
      EXPECT_EQ(plan.answered("bar"), Action::kNone);
      EXPECT_EQ(plan.answered("workspace"), Action::kEnd);
      EXPECT_TRUE(plan.waiting_for().empty());
    }
  }
}

TEST(QuitPlan, APagesFailedWriteIsItsWordAndIsRemembered) {
  QuitPlan plan;
  plan.request(kTerm);
  plan.request(kHup);
  // A word that comes while the request still goes out counts, failed or not.
  plan.runs_stopped();
  EXPECT_EQ(plan.answered("bar", false), Action::kNone);
  EXPECT_EQ(plan.asked({"bar", "workspace"}), Action::kNone);
  EXPECT_EQ(plan.answered("workspace", true), Action::kEnd);
  EXPECT_EQ(plan.unsaved(), (std::set<std::string, std::less<>>{"bar"}));
  EXPECT_EQ(quit_causes_text(plan.causes()), "term,hup");
  // A word after the end changes nothing.
  EXPECT_EQ(plan.answered("workspace", false), Action::kNone);
  EXPECT_EQ(plan.unsaved().size(), 1u);
  EXPECT_EQ(quit_causes_text({}), "");
}

TEST(QuitPlan, NothingToWaitForEndsAtOnce) {
  QuitPlan plan;
  plan.request(kTerm);
  plan.runs_stopped();
  EXPECT_EQ(plan.asked({}), Action::kEnd);
  // A word before the request went out, and nothing before any request, change nothing.
  QuitPlan early;
  EXPECT_EQ(early.answered("bar"), Action::kNone);
  EXPECT_EQ(early.bound_passed(), Action::kNone);
  EXPECT_FALSE(early.ending());
  early.request(kMenu);
  early.runs_stopped();
  EXPECT_EQ(early.answered("bar"), Action::kNone);
  EXPECT_EQ(early.asked({"bar"}), Action::kEnd);
}

constexpr const char* kTurnId = "5b0c1f4e-8f2a-4c57-9a53-2f7f0d4c1a01";
constexpr const char* kTaskId = "5b0c1f4e-8f2a-4c57-9a53-2f7f0d4c1a02";

struct QuitApp : testing::WindowApp {
  // The end's note goes to `logs`, by default a folder of this app's own, never the user's.
  explicit QuitApp(std::filesystem::path logs = {}) {
    if (logs.empty()) logs = own.path() / "logs";
    app().manage(std::make_shared<AppFolders>(
        AppFolders{logs.parent_path() / "data", logs.parent_path() / "cache", logs}));
    log_folder = logs;
  }
  testing_support::TempFolder own;
  std::filesystem::path log_folder;

  void on_main(std::function<void()> work) {
    fake().post(std::move(work));
    fake().pump();
  }
  // Where the request to write came among the window's events, if it came.
  std::optional<std::size_t> asked_at(const std::string& label) {
    const auto all = events(label);
    const auto found =
        std::find(all.begin(), all.end(), EmittedEvent{std::string(kFlushEvent), "null"});
    if (found == all.end()) return std::nullopt;
    return static_cast<std::size_t>(found - all.begin());
  }
  bool asked(const std::string& label) { return asked_at(label).has_value(); }
  // A running model turn and a running cloud task, registered as their commands register them;
  // the handles returned stand for what the runs themselves hold.
  std::pair<app::RunHandle, app::RunHandle> start_runs() {
    app::RunHandle turn;
    app::RunHandle task;
    task.kind = app::RunKind::kCloudTask;
    auto registry = state->run_registry.lock();
    (*registry)->emplace(kTurnId, turn);
    (*registry)->emplace(kTaskId, task);
    return {turn, task};
  }
  std::vector<std::string> registered() {
    std::vector<std::string> ids;
    auto registry = state->run_registry.lock();
    for (const auto& [id, handle] : **registry) ids.push_back(id);
    return ids;
  }
};

TEST(Quit, StopsTheRunsAndAsksThePagesOnlyOnceTheyHaveSentTheirLastEvents) {
  QuitApp s;
  auto [turn, task] = s.start_runs();
  s.on_main([&] { request_quit(s.app(), kMenu); });
  EXPECT_TRUE(turn.is_cancelled());
  EXPECT_TRUE(task.is_cancelled());
  // As `cancel_task` does: the task's entry goes and the pages hear ABORTED at once. The turn
  // removes its own entry when it ends.
  EXPECT_EQ(s.registered(), std::vector<std::string>{kTurnId});
  const std::string aborted =
      std::string(R"({"requestId":")") + kTaskId +
      R"(","event":{"type":"error","code":"ABORTED",)"
      R"("message":"Aufgabe abgebrochen."},"eventId":null,"sequence":null})";
  EXPECT_EQ(s.events("workspace"), std::vector<EmittedEvent>({{"tavro:task-event", aborted}}));
  // The runs still hold their flags: the pages are not asked yet.
  s.desktop.end_requests->advance(kRunStopPoll * 10);
  EXPECT_FALSE(s.asked("workspace"));

  // The turn ends: it leaves the registry, sends "cancelled" (queued for the main thread, like
  // every event from a worker) and lets go of its flag; so does the task.
  const std::string cancelled =
      std::string(R"({"requestId":")") + kTurnId + R"(","kind":"cancelled"})";
  s.state->run_registry.lock().value()->erase(kTurnId);
  s.fake().emit_to_all("tavro:local-ai", cancelled);
  turn = {};
  task = {};
  s.desktop.end_requests->advance(kRunStopPoll);
  for (const char* label : {"bar", "workspace"}) {
    const auto all = s.events(label);
    const auto last_event =
        std::find(all.begin(), all.end(), EmittedEvent{"tavro:local-ai", cancelled});
    ASSERT_NE(last_event, all.end()) << label;
    ASSERT_TRUE(s.asked_at(label)) << label;
    EXPECT_GT(*s.asked_at(label), static_cast<std::size_t>(last_event - all.begin())) << label;
  }
  s.call("workspace", "workspace_flushed");
  s.call("bar", "workspace_flushed");
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, ARunThatDoesNotEndKeepsThePagesWaitingOnlyForItsBound) {
  QuitApp s;
  auto runs = s.start_runs();
  s.on_main([&] { request_quit(s.app(), kMenu); });
  // The end looks again every kRunStopPoll.
  for (auto waited = kRunStopPoll; waited < kRunStopBound; waited += kRunStopPoll) {
    s.desktop.end_requests->advance(kRunStopPoll);
  }
  EXPECT_FALSE(s.asked("workspace"));
  s.desktop.end_requests->advance(kRunStopPoll);
  EXPECT_TRUE(s.asked("workspace"));
  EXPECT_TRUE(s.asked("bar"));
  // The whole end is bounded from the request on, the runs' wait included.
  s.desktop.end_requests->advance(kQuitSaveBound - kRunStopBound - std::chrono::milliseconds(1));
  EXPECT_FALSE(s.fake().exit_status());
  s.desktop.end_requests->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(s.fake().exit_status(), 0);
  EXPECT_TRUE(runs.first.is_cancelled());
}

TEST(Quit, OnceTheEndIsDecidedASignalEndsTheProcessWithoutTheMainLoop) {
  QuitApp s;
  s.on_main([&] { watch_end_requests(s.app()); });
  s.on_main([&] { s.desktop.end_requests->request(); });
  EXPECT_FALSE(s.desktop.end_requests->ends_at_once());
  s.call("bar", "workspace_flushed");
  s.call("workspace", "workspace_flushed");
  EXPECT_EQ(s.fake().exit_status(), 0);
  EXPECT_TRUE(s.desktop.end_requests->ends_at_once());
  EXPECT_TRUE(s.desktop.end_requests->request());
  EXPECT_TRUE(s.desktop.end_requests->ended_at_once());
}

TEST(Quit, EndsWithStatusZeroOnceBothPagesWrote) {
  QuitApp s;
  s.on_main([&] { request_quit(s.app(), kMenu); });
  EXPECT_TRUE(s.asked("bar"));
  EXPECT_TRUE(s.asked("workspace"));
  EXPECT_TRUE(quitting(s.app()));
  EXPECT_EQ(s.call("workspace", "workspace_flushed")->value(), platform::Json());
  EXPECT_FALSE(s.fake().exit_status());
  s.call("bar", "workspace_flushed");
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, TheBoundEndsAPageThatNeverAnswers) {
  QuitApp s;
  s.on_main([&] { request_quit(s.app(), kMenu); });
  s.call("bar", "workspace_flushed");
  s.desktop.end_requests->advance(kQuitSaveBound - std::chrono::milliseconds(1));
  EXPECT_FALSE(s.fake().exit_status());
  s.desktop.end_requests->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, ALogoutsTwoSignalsAreOneEndThatWaitsForThePages) {
  QuitApp s;
  EXPECT_FALSE(s.desktop.end_requests->request());  // not watched yet: the default applies
  s.on_main([&] { watch_end_requests(s.app()); });
  s.on_main([&] {
    EXPECT_TRUE(s.desktop.end_requests->request(EndSignal::kTerminate));
    EXPECT_TRUE(s.desktop.end_requests->request(EndSignal::kHangUp));
  });
  EXPECT_TRUE(s.asked("workspace"));
  EXPECT_FALSE(s.fake().exit_status());
  s.on_main([&] { s.desktop.end_requests->request(EndSignal::kHangUp); });
  s.call("workspace", "workspace_flushed");
  EXPECT_FALSE(s.fake().exit_status());
  s.call("bar", "workspace_flushed");
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, TheStudentsSecondCtrlCEndsAtOnce) {
  QuitApp s;
  s.on_main([&] { watch_end_requests(s.app()); });
  s.on_main([&] { s.desktop.end_requests->request(EndSignal::kInterrupt); });
  EXPECT_TRUE(s.asked("workspace"));
  EXPECT_FALSE(s.fake().exit_status());
  s.on_main([&] { s.desktop.end_requests->request(EndSignal::kInterrupt); });
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, EveryEndStopsTheCaptureHelpersAndNoneStartsAfterwards) {
  QuitApp s;
  // A helper in the picker: it holds the pointer until it ends.
  auto running = capture::running_helpers(s.app());
  const std::string program = "/bin/sleep";
  auto helper = capture::HelperProcess::start(program, {"60"}, running);
  ASSERT_TRUE(helper);
  s.on_main([&] { request_quit(s.app(), kTerm); });
  const auto exit = helper->collect(capture::HelperBounds{std::chrono::seconds(30), 100});
  EXPECT_FALSE(exit.timed_out);
  EXPECT_FALSE(exit.exited_zero);
  EXPECT_FALSE(capture::HelperProcess::start(program, {"60"}, running));
}

TEST(Quit, AFailedLastWriteIsNotedForTheNextStartOnce) {
  testing_support::TempFolder folder;
  const auto logs = folder.path() / "state" / "logs";
  {
    QuitApp s(logs);
    s.on_main([&] { request_quit(s.app(), kTerm); });
    s.call("bar", "workspace_flushed", platform::Json{{"written", true}});
    // A page's word that is no boolean is refused and is no word.
    EXPECT_FALSE(s.call("workspace", "workspace_flushed", platform::Json{{"written", "no"}})
                     ->value()
                     .is_null());
    EXPECT_FALSE(s.fake().exit_status());
    s.call("workspace", "workspace_flushed", platform::Json{{"written", false}});
    EXPECT_EQ(s.fake().exit_status(), 0);
    EXPECT_TRUE(std::filesystem::exists(unsaved_end_note(logs)));
  }
  // The next start: told once, to the workspace only.
  QuitApp next(logs);
  EXPECT_EQ(next.call("bar", "take_unsaved_end")->value(),
            "Command take_unsaved_end not allowed by ACL");
  EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(), platform::Json("unsaved"));
  EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(), platform::Json());
}

TEST(Quit, AnEndWithoutAPagesWordIsNotedAsUnansweredOnce) {
  testing_support::TempFolder folder;
  const auto logs = folder.path() / "logs";
  for (const bool second_request : {false, true}) {
    QuitApp s(logs);
    s.on_main([&] { request_quit(s.app(), kInt); });
    s.call("bar", "workspace_flushed");
    // The bound passes, or the student asks again, before the workspace's word came.
    if (second_request) {
      s.on_main([&] { request_quit(s.app(), kInt); });
    } else {
      s.desktop.end_requests->advance(kQuitSaveBound);
    }
    EXPECT_EQ(s.fake().exit_status(), 0);
    QuitApp next(logs);
    EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(), platform::Json("unanswered"));
    EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(), platform::Json());
  }
}

TEST(Quit, AFailedWritesNoteIsNotWeakenedByALaterEndWithoutAWord) {
  testing_support::TempFolder folder;
  const auto logs = folder.path() / "logs";
  EXPECT_TRUE(mark_unsaved_end(logs, EndNote::kUnsaved));
  EXPECT_TRUE(mark_unsaved_end(logs, EndNote::kUnanswered));
  EXPECT_EQ(take_unsaved_end(logs), EndNote::kUnsaved);
  EXPECT_EQ(take_unsaved_end(logs), std::nullopt);
  EXPECT_TRUE(mark_unsaved_end(logs, EndNote::kUnanswered));
  EXPECT_TRUE(mark_unsaved_end(logs, EndNote::kUnsaved));
  EXPECT_EQ(take_unsaved_end(logs), EndNote::kUnsaved);
}

// The student's version stored over another program's copy as the program ended: the next
// start is told once where that copy is, beside any note of the end itself.
TEST(Quit, ACopyKeptAsideAtTheEndIsToldOnceWithItsPlace) {
  testing_support::TempFolder folder;
  const auto logs = folder.path() / "logs";
  const std::filesystem::path kept = "/daten/workspace-replaced-20260301-101500.enc";
  EXPECT_TRUE(mark_kept_aside_at_end(logs, kept));
  {
    QuitApp next(logs);
    EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(),
              (platform::Json{{"note", nullptr}, {"keptAside", kept.string()}}));
    EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(), platform::Json());
  }
  EXPECT_TRUE(mark_kept_aside_at_end(logs, kept));
  EXPECT_TRUE(mark_unsaved_end(logs, EndNote::kUnanswered));
  QuitApp next(logs);
  EXPECT_EQ(next.call("workspace", "take_unsaved_end")->value(),
            (platform::Json{{"note", "unanswered"}, {"keptAside", kept.string()}}));
  EXPECT_EQ(take_kept_aside_at_end(logs), std::nullopt);
}

TEST(Quit, AnEndWhosePagesWroteLeavesNoNote) {
  QuitApp s;
  s.on_main([&] { request_quit(s.app(), kMenu); });
  s.call("bar", "workspace_flushed", platform::Json{{"written", true}});
  s.call("workspace", "workspace_flushed");
  EXPECT_EQ(s.fake().exit_status(), 0);
  EXPECT_FALSE(std::filesystem::exists(unsaved_end_note(s.log_folder)));
  EXPECT_EQ(s.call("workspace", "take_unsaved_end")->value(), platform::Json());
}

TEST(Quit, AWordFromAPageBeforeAnyRequestChangesNothing) {
  QuitApp s;
  s.call("workspace", "workspace_flushed");
  EXPECT_FALSE(s.fake().exit_status());
  EXPECT_FALSE(quitting(s.app()));
}

}  // namespace
}  // namespace tavro::windows
