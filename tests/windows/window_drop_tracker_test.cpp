// The window-drop tracker over scripted timelines of button, Escape, pointer and window list.
#include "windows/window_drop_tracker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;
using platform::SystemWindow;

constexpr std::uint32_t kId = 4711;
constexpr std::int32_t kPid = 812;
const BarFrame kBar{500, 0, 320, 220};

class ScriptedSensors final : public DropSensors {
 public:
  bool left_button_down() override { return button; }
  bool escape_down() override { return escape; }
  std::optional<DropPoint> pointer() override { return pointer_at; }
  std::optional<BarFrame> bar_frame() override { return bar; }
  std::optional<std::vector<SystemWindow>> list_windows() override {
    ++fresh_lists;
    return windows;
  }
  std::optional<std::vector<SystemWindow>> resting_windows() override { return windows; }

  bool button = false;
  bool escape = false;
  std::optional<DropPoint> pointer_at = DropPoint{100, 400};
  std::optional<BarFrame> bar = kBar;
  std::optional<std::vector<SystemWindow>> windows;
  int fresh_lists = 0;
};

class DropTimeline : public ::testing::Test {
 protected:
  DropTimeline() {
    sensors_.windows =
        std::vector<SystemWindow>{{kId, kPid, 100, 300, 400, 300}, {99, 7, 0, 0, 1280, 800}};
  }

  // One pass at the next moment of the timeline; returns its events.
  std::vector<DropEvent> step(std::chrono::milliseconds later = 50ms) {
    now_ += later;
    auto pass = tracker_.pass(sensors_, now_);
    if (pass.offer) offers_.push_back(*pass.offer);
    sleeps_.push_back(pass.sleep);
    return pass.events;
  }
  void move_window(std::int32_t x, std::int32_t y, std::int32_t width = 400) {
    (*sensors_.windows)[0].x = x;
    (*sensors_.windows)[0].y = y;
    (*sensors_.windows)[0].width = width;
  }
  // Snapshot with the button up, press on the title bar, then drag the window so that the
  // pointer lands at (px, py) with the window moved by (dx, dy).
  std::vector<DropEvent> drag_to(double px, double py, std::int32_t dx, std::int32_t dy) {
    step();  // idle pass: snapshot
    sensors_.button = true;
    step();  // press: candidates from the snapshot
    move_window(100 + dx, 300 + dy);
    sensors_.pointer_at = DropPoint{px, py};
    return step();
  }
  std::vector<DropEvent> release() {
    sensors_.button = false;
    return step();
  }

  ScriptedSensors sensors_;
  int tokens_ = 0;
  WindowDropTracker tracker_{[this] { return "token-" + std::to_string(++tokens_); }};
  DropClock::time_point now_ = DropClock::now();
  std::vector<WindowOffer> offers_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

TEST_F(DropTimeline, ElevenPointsOfDragShowNothing) {
  EXPECT_TRUE(drag_to(600, 100, 11, -11).empty());
  EXPECT_TRUE(release().empty());
  EXPECT_TRUE(offers_.empty());
}

TEST_F(DropTimeline, TwelvePointsAndAReleaseOverTheBarOfferTheWindow) {
  EXPECT_EQ(drag_to(600.5, 100.4, 12, 0),
            (std::vector<DropEvent>{DropEvent::drag_shown(true), DropEvent::drag_point(101, 100)}));
  // The same point again sends nothing; a new one sends it.
  EXPECT_TRUE(step().empty());
  sensors_.pointer_at = DropPoint{610, 90};
  move_window(122, 290);
  EXPECT_EQ(step(), (std::vector<DropEvent>{DropEvent::drag_point(110, 90)}));

  EXPECT_EQ(release(),
            (std::vector<DropEvent>{DropEvent::offered("token-1"), DropEvent::drag_shown(false)}));
  ASSERT_EQ(offers_.size(), 1u);
  EXPECT_EQ(offers_[0].window_id, kId);
  EXPECT_EQ(offers_[0].owner_pid, kPid);
  EXPECT_EQ(offers_[0].offered_at, now_);
}

TEST_F(DropTimeline, LeavingTheNearZoneHidesTheTarget) {
  drag_to(600, 100, 0, 40);
  sensors_.pointer_at = DropPoint{kBar.x - 51, 100};
  EXPECT_EQ(step(), (std::vector<DropEvent>{DropEvent::drag_shown(false)}));
  sensors_.pointer_at = DropPoint{kBar.x - 50, 100};
  EXPECT_EQ(step(),
            (std::vector<DropEvent>{DropEvent::drag_shown(true), DropEvent::drag_point(0, 100)}));
}

TEST_F(DropTimeline, EscapeMidDragHidesAndNoOfferFollows) {
  drag_to(600, 100, 30, 30);
  sensors_.escape = true;
  EXPECT_EQ(step(), (std::vector<DropEvent>{DropEvent::drag_shown(false)}));
  sensors_.escape = false;
  move_window(140, 340);
  EXPECT_TRUE(step().empty());
  EXPECT_TRUE(release().empty());
  EXPECT_TRUE(offers_.empty());
}

TEST_F(DropTimeline, OnlyTheDropZoneTakesTheWindow) {
  // 5 points right of the bar's left edge is near, not in the drop zone.
  drag_to(kBar.x + 5, 50, 40, 0);
  release();
  EXPECT_TRUE(offers_.empty());
  move_window(100, 300);
  drag_to(kBar.x + 10, 50, 40, 0);
  release();
  EXPECT_EQ(offers_.size(), 1u);
  // Below the 210-point drop zone is near only.
  move_window(100, 300);
  drag_to(600, 210, 40, 0);
  release();
  EXPECT_EQ(offers_.size(), 1u);
}

TEST_F(DropTimeline, ResizingDisqualifiesTheWindow) {
  drag_to(600, 100, 40, 0);
  move_window(140, 300, 420);
  EXPECT_EQ(step(), (std::vector<DropEvent>{DropEvent::drag_shown(false)}));
  move_window(150, 300, 400);
  EXPECT_TRUE(step().empty());
  release();
  EXPECT_TRUE(offers_.empty());
}

TEST_F(DropTimeline, APressLongAfterTheSnapshotHasNoCandidates) {
  step();  // snapshot
  sensors_.button = true;
  step(260ms);
  move_window(160, 300);
  sensors_.pointer_at = DropPoint{600, 100};
  EXPECT_TRUE(step().empty());
  release();
  EXPECT_TRUE(offers_.empty());
}

TEST_F(DropTimeline, WindowsMissingFromTheListAreNeverTracked) {
  // The list leaves out this program's windows and other types; a window that is not in the
  // snapshot cannot be picked up.
  step();
  sensors_.button = true;
  step();
  sensors_.windows->push_back({5, 9, 300, 300, 100, 100});
  sensors_.pointer_at = DropPoint{600, 100};
  EXPECT_TRUE(step().empty());
  release();
  EXPECT_TRUE(offers_.empty());
}

TEST_F(DropTimeline, AWindowClosedMidDragIsLetGo) {
  drag_to(600, 100, 40, 0);
  sensors_.windows->erase(sensors_.windows->begin());
  EXPECT_EQ(step(), (std::vector<DropEvent>{DropEvent::drag_shown(false)}));
  release();
  EXPECT_TRUE(offers_.empty());
}

TEST_F(DropTimeline, PollsFastOnlyWhileTheButtonIsDown) {
  step();
  EXPECT_EQ(sleeps_.back(), 100ms);
  drag_to(600, 100, 40, 0);
  EXPECT_EQ(sleeps_.back(), 50ms);
  release();
  EXPECT_EQ(sleeps_.back(), 100ms);
}

TEST_F(DropTimeline, TheListIsAskedAfreshOnlyWhileTheButtonIsDown) {
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(sensors_.fresh_lists, 0);  // at rest the snapshot is the resting list
  drag_to(600, 100, 12, 0);
  EXPECT_GT(sensors_.fresh_lists, 0);
  const int during_drag = sensors_.fresh_lists;
  release();
  for (int i = 0; i < 5; ++i) step();
  // The release asks once more to check the window where it was dropped, then nothing.
  EXPECT_EQ(sensors_.fresh_lists, during_drag + 1);
}

TEST_F(DropTimeline, NoBarFrameOrPointerMeansNotNear) {
  sensors_.bar.reset();
  EXPECT_TRUE(drag_to(600, 100, 40, 0).empty());
  EXPECT_TRUE(release().empty());
  EXPECT_TRUE(offers_.empty());
}

}  // namespace
}  // namespace tavro::windows
