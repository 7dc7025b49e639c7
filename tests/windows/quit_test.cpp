// Ending the program: the pages are asked to write what they hold, the program waits for their
// word at most the bound, and a second request ends it at once.
#include <gtest/gtest.h>

#include "windows/quit.hpp"
#include "windows/quit_plan.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using Action = QuitPlan::Action;
using platform::EmittedEvent;

TEST(QuitPlan, WaitsForEveryAskedPageThenEnds) {
  QuitPlan plan;
  EXPECT_FALSE(plan.ending());
  EXPECT_EQ(plan.request(), Action::kAskPages);
  EXPECT_TRUE(plan.ending());
  EXPECT_EQ(plan.asked({"bar", "workspace"}), Action::kNone);
  EXPECT_EQ(plan.answered("workspace"), Action::kNone);
  EXPECT_EQ(plan.answered("workspace"), Action::kNone);  // a second word from one page
  EXPECT_EQ(plan.answered("other"), Action::kNone);      // a window that was not asked
  EXPECT_EQ(plan.answered("bar"), Action::kEnd);
  // Ended: nothing asks for a second end.
  EXPECT_EQ(plan.bound_passed(), Action::kNone);
  EXPECT_EQ(plan.request(), Action::kNone);
  EXPECT_EQ(plan.answered("bar"), Action::kNone);
}

TEST(QuitPlan, TheBoundOrASecondRequestEndsAtOnce) {
  QuitPlan bound;
  bound.request();
  bound.asked({"bar", "workspace"});
  bound.answered("bar");
  EXPECT_EQ(bound.bound_passed(), Action::kEnd);

  QuitPlan twice;
  twice.request();
  twice.asked({"bar"});
  EXPECT_EQ(twice.request(), Action::kEnd);
  EXPECT_EQ(twice.answered("bar"), Action::kNone);
}

TEST(QuitPlan, NothingToWaitForEndsAtOnce) {
  QuitPlan plan;
  plan.request();
  EXPECT_EQ(plan.asked({}), Action::kEnd);
  // A word before the request went out, and nothing before any request, change nothing.
  QuitPlan early;
  EXPECT_EQ(early.answered("bar"), Action::kNone);
  EXPECT_EQ(early.bound_passed(), Action::kNone);
  EXPECT_FALSE(early.ending());
  early.request();
  EXPECT_EQ(early.answered("bar"), Action::kNone);
  EXPECT_EQ(early.asked({"bar"}), Action::kEnd);
}

struct QuitApp : testing::WindowApp {
  void on_main(std::function<void()> work) {
    fake().post(std::move(work));
    fake().pump();
  }
  bool asked(const std::string& label) {
    for (const auto& event : events(label)) {
      if (event == EmittedEvent{std::string(kFlushEvent), "null"}) return true;
    }
    return false;
  }
};

TEST(Quit, EndsWithStatusZeroOnceBothPagesWrote) {
  QuitApp s;
  s.on_main([&] { request_quit(s.app()); });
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
  s.on_main([&] { request_quit(s.app()); });
  s.call("bar", "workspace_flushed");
  s.desktop.end_requests->advance(kQuitSaveBound - std::chrono::milliseconds(1));
  EXPECT_FALSE(s.fake().exit_status());
  s.desktop.end_requests->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, ASignalAsksThePagesAndASecondOneEndsAtOnce) {
  QuitApp s;
  EXPECT_FALSE(s.desktop.end_requests->request());  // not watched yet: the default applies
  s.on_main([&] { watch_end_requests(s.app()); });
  s.on_main([&] { EXPECT_TRUE(s.desktop.end_requests->request()); });
  EXPECT_TRUE(s.asked("workspace"));
  EXPECT_FALSE(s.fake().exit_status());
  s.on_main([&] { s.desktop.end_requests->request(); });
  EXPECT_EQ(s.fake().exit_status(), 0);
}

TEST(Quit, AWordFromAPageBeforeAnyRequestChangesNothing) {
  QuitApp s;
  s.call("workspace", "workspace_flushed");
  EXPECT_FALSE(s.fake().exit_status());
  EXPECT_FALSE(quitting(s.app()));
}

}  // namespace
}  // namespace tavro::windows
