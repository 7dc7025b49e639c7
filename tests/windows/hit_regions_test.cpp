// Hit regions: validation, the strict reader, the defaults, pointer tests, the command and the
// hover thread's steps.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/fake/fake_window_shapes.hpp"
#include "windows/widget_hover.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

// The cases fix what is accepted: one to four regions, each finite and not negative, with a
// positive size, inside a 320 by 264 area. A region covering that whole area passes, and so does
// -0.0, which compares equal to zero. A width of 320.5 or a height of 264.01 is refused, and so is
// a fifth region.
TEST(HitRegions, Validation) {
  const HitRegion ok{52, 0, 216, 28};
  struct Case {
    HitRegions regions;
    bool valid;
  } cases[] = {
      {{}, false},
      {{ok}, true},
      {{ok, ok, ok, ok}, true},
      {{ok, ok, ok, ok, ok}, false},
      {{{0, 0, 320, 264}}, true},
      {{{-0.0, 0, 10, 10}}, true},
      {{{0, 0, 320.5, 10}}, false},
      {{{0, 0, 10, 0}}, false},
      {{{-1, 0, 10, 10}}, false},
      {{{0, 0, 10, 264.01}}, false},
      {{{NAN, 0, 10, 10}}, false},
      {{{0, 0, INFINITY, 10}}, false},
  };
  for (const auto& c : cases) {
    // The cases carry no names, so the message gives the list length and first width to tell which
    // one failed.
    EXPECT_EQ(validate_hit_regions(c.regions).ok(), c.valid)
        << c.regions.size() << " regions, first width "
        << (c.regions.empty() ? 0 : c.regions[0].width);
  }
  // An empty list is refused with this error code, the same one the command returns to the page
  // below.
  EXPECT_EQ(validate_hit_regions({}).error().code, "WIDGET_REGION_INVALID");
}

// Only an object with exactly the keys x, y, width and height, all numbers, is read. A missing
// key, an extra key, a number sent as a string, an array or null each give a ReadError rather than
// a partly filled region.
TEST(HitRegions, ReaderWantsExactlyTheFourNumbers) {
  using Reader = app::ArgReader<HitRegion>;
  auto good = Reader::read(nlohmann::json::parse(R"({"height":4,"x":1,"y":2,"width":3})"));
  ASSERT_TRUE(std::holds_alternative<HitRegion>(good));
  // The keys are matched by name, so the object's order (height first here) does not matter, and
  // the result is HitRegion{1, 2, 3, 4}.
  EXPECT_EQ(std::get<HitRegion>(good), (HitRegion{1, 2, 3, 4}));
  for (const char* bad :
       {R"({"x":1,"y":2,"width":3})", R"({"x":1,"y":2,"width":3,"height":4,"z":0})",
        R"({"x":"1","y":2,"width":3,"height":4})", R"([1,2,3,4])", "null"}) {
    EXPECT_TRUE(std::holds_alternative<app::ReadError>(Reader::read(nlohmann::json::parse(bad))))
        << bad;
  }
}

// With a 32-high notch, the collapsed region takes the notch's height of 32, and the expanded one
// grows by that height, from 216 to 248. The expanded width of 316 stays the same either way.
TEST(HitRegions, DefaultsFollowTheNotch) {
  EXPECT_EQ(default_hit_region(false, {}), (HitRegions{{52, 0, 216, 28}}));
  EXPECT_EQ(default_hit_region(true, {}), (HitRegions{{2, 0, 316, 216}}));
  const NotchInfo notch{true, 200, 32};
  EXPECT_EQ(default_hit_region(false, notch), (HitRegions{{16, 0, 288, 32}}));
  EXPECT_EQ(default_hit_region(true, notch), (HitRegions{{2, 0, 316, 248}}));
}

// The page computes the same regions from the same table (web/src/bar/widget).
TEST(HitRegions, DefaultsMatchThePageTable) {
  // The table is read from the fixtures folder named at build time, so a missing file fails here
  // instead of the loop passing with no cases.
  const auto table = std::filesystem::path(TAVRO_WINDOWS_FIXTURES) / "widget_regions.json";
  std::ifstream file(table);
  ASSERT_TRUE(file.good()) << table;
  const auto cases = nlohmann::json::parse(file).at("cases");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    NotchInfo notch;
    // A null notch keeps the default-constructed NotchInfo, the "no notch" input that the first
    // two expectations above also use.
    if (!c.at("notch").is_null()) {
      notch = {true, c.at("notch").at("width").get<double>(),
               c.at("notch").at("height").get<double>()};
    }
    const auto& r = c.at("region");
    const HitRegion expected{r.at("x").get<double>(), r.at("y").get<double>(),
                             r.at("width").get<double>(), r.at("height").get<double>()};
    // The dumped case is printed so that a mismatch points at its row in the shared table.
    EXPECT_EQ(default_hit_region(c.at("expanded").get<bool>(), notch), HitRegions{expected})
        << c.dump();
  }
}

// The pointer is in pixels, relative to the bar's pixel origin, and divided by the scale before it
// is compared with the point-based region. At x 1104, (1104 - 1000) / 2 = 52 is the left edge and
// counts as inside. At 1536 the result is 268 = 52 + 216, the right edge, which is outside. At
// 1535 it is 267.5, inside. The same rule makes y 56 fall exactly on the 28-point bottom edge, so
// it is outside. A NaN scale never counts as over.
TEST(HitRegions, PointerTestInPixelsAtScaleTwoExcludesTheRightEdge) {
  const HitRegions regions{{52, 0, 216, 28}};
  const platform::PixelPoint bar{1000, 0};
  EXPECT_TRUE(pointer_over_regions(regions, {1104, 10}, bar, 2));
  EXPECT_FALSE(pointer_over_regions(regions, {1536, 10}, bar, 2));
  EXPECT_TRUE(pointer_over_regions(regions, {1535, 10}, bar, 2));
  EXPECT_FALSE(pointer_over_regions(regions, {1104, 56}, bar, 2));
  EXPECT_FALSE(pointer_over_regions(regions, {1104, 10}, bar, NAN));
}

TEST(HoverStepper, SetsAndSendsEveryChangeAndRepeatsAnUnchangedValueEverySixteenPasses) {
  // Each case: the hover values of consecutive passes, and the passes (counted from 0) on which
  // a value is sent. The click-through flag follows every change and nothing else.
  struct Case {
    const char* name;
    std::vector<bool> passes;
    std::vector<int> sent;
  };
  // The lambda appends count copies of value to before, so nested calls build runs in order. For
  // example, repeat(false, 3, repeat(true, 20)) is 20 passes over and then 3 outside, sent at 0,
  // at 16 (sixteen unchanged passes later) and at 20 (the change).
  const auto repeat = [](bool value, int count, std::vector<bool> before = {}) {
    before.insert(before.end(), static_cast<std::size_t>(count), value);
    return before;
  };
  const std::vector<Case> cases = {
      {"not over is repeated on every 16th unchanged pass", repeat(false, 50), {0, 16, 32, 48}},
      {"over is repeated on every 16th unchanged pass", repeat(true, 40), {0, 16, 32}},
      {"a change is sent at once, also right after a send",
       {false, true, false, true, true, false},
       {0, 1, 2, 3, 5}},
      {"leaving after a long rest over is sent", repeat(false, 3, repeat(true, 20)), {0, 16, 20}},
      {"coming back after a long rest outside is sent",
       repeat(true, 1, repeat(false, 50)),
       {0, 16, 32, 48, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoverStepper stepper;
    // It starts empty, so pass 0 always counts as a change and must set the click-through flag.
    std::optional<bool> previous;
    std::vector<int> sent;
    for (std::size_t i = 0; i < c.passes.size(); ++i) {
      const bool over = c.passes[i];
      const auto step = stepper.step(over);
      if (step.send) {
        // A send always carries the value of this pass, never an older one.
        EXPECT_EQ(*step.send, over);
        sent.push_back(static_cast<int>(i));
      }
      // The click-through flag is touched exactly on the passes whose value differs from the pass
      // before, whatever the send schedule does.
      EXPECT_EQ(step.set_ignore.has_value(), previous != over) << "pass " << i;
      if (step.set_ignore) {
        // Clicks are ignored only while the pointer is not over a region.
        EXPECT_EQ(*step.set_ignore, !over);
      }
      previous = over;
    }
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(SetWidgetHitRegions, FromEitherWindowOnlyWithValidLists) {
  testing::WindowApp w;
  const platform::Json four = platform::Json::parse(
      R"([{"x":0,"y":0,"width":10,"height":10},{"x":20,"y":0,"width":10,"height":10},
          {"x":40,"y":0,"width":10,"height":10},{"x":60,"y":0,"width":10,"height":10}])");
  // The workspace may set the regions too, and the reply reports whether they were applied and
  // which platform took them.
  auto answer = w.call("workspace", "set_widget_hit_regions", {{"regions", four}});
  ASSERT_TRUE(answer->ok()) << answer->value();
  EXPECT_EQ(answer->value().dump(), R"({"applied":true,"platform":"linux"})");
  // The four regions are stored in the shared widget state, where the hover thread and the bar's
  // outline read them.
  EXPECT_EQ((**w.app().state<WidgetState>()->regions.lock()).size(), 4u);

  auto empty = w.call("bar", "set_widget_hit_regions", {{"regions", platform::Json::array()}});
  EXPECT_EQ(empty->value()["code"], "WIDGET_REGION_INVALID");
  auto extra =
      w.call("bar", "set_widget_hit_regions",
             {{"regions", platform::Json::parse(R"([{"x":0,"y":0,"width":1,"height":1,"z":1}])")}});
  // A key the strict reader refuses fails before the command runs, so the reply is a plain string
  // instead of an object with a code.
  EXPECT_TRUE(extra->value().is_string())
      << extra->value();  // an argument error, not a NativeError
  // Neither refused call replaced the stored list.
  EXPECT_EQ((**w.app().state<WidgetState>()->regions.lock()).size(), 4u);

  // Only the bar's own regions can be updated.
  EXPECT_EQ(update_widget_regions(w.app(), "workspace", HitRegions{{0, 0, 1, 1}}).error().code,
            "WIDGET_REGION_FAILED");
}

// Without a compositing manager the bar is cut to its regions, rounded outwards to whole
// points so that nothing it draws inside them is cut off.
TEST(HitRegions, TheBarsDrawnAreaFollowsEveryStoredList) {
  using platform::ShapeRect;
  EXPECT_EQ(drawn_area(HitRegions{{52, 0, 216, 28}}), (std::vector<ShapeRect>{{52, 0, 216, 28}}));
  // Each rectangle is widened to whole points: the left and top edges are floored and the right
  // and bottom edges are ceiled. For example, {1.5, 0.25, 10.2, 3.5} runs from 1.5 to 11.7 and
  // from 0.25 to 3.75, so it becomes x 1, y 0, width 12 - 1 = 11, height 4 - 0 = 4. Then 300.9 to
  // 320 becomes 300 to 320, width 20.
  EXPECT_EQ(drawn_area(HitRegions{{1.5, 0.25, 10.2, 3.5}, {300.9, 0, 19.1, 1}}),
            (std::vector<ShapeRect>{{1, 0, 11, 4}, {300, 0, 20, 1}}));

  testing::WindowApp w;
  auto shapes = std::make_shared<platform::FakeWindowShapes>();
  // The fake shapes are registered before the command, so a stored list is also pushed to the
  // bar's outline.
  w.app().manage<platform::WindowShapes>(shapes);
  ASSERT_TRUE(
      w.call("bar", "set_widget_hit_regions",
             {{"regions", platform::Json::parse(R"([{"x":2,"y":0,"width":316,"height":216}])")}})
          ->ok());
  EXPECT_EQ(shapes->drawn_area("bar"), (std::vector<ShapeRect>{{2, 0, 316, 216}}));
  // A refused list leaves the outline as it was.
  (void)w.call("bar", "set_widget_hit_regions",
               {{"regions", platform::Json::parse(R"([{"x":0,"y":0,"width":400,"height":1}])")}});
  // The 400-wide region fails validation, and the outline keeps the last accepted list.
  EXPECT_EQ(shapes->drawn_area("bar"), (std::vector<ShapeRect>{{2, 0, 316, 216}}));
}

TEST(WidgetHover, ClicksPassOutsideTheRegionsAndAHiddenBarCountsAsNotOver) {
  testing::WindowApp w;
  BackgroundThreads threads;
  w.desktop.screens->set_geometry("bar",
                                  {.position = {100, 0}, .outer = {320, 220}, .inner = {320, 220}});
  // The pointer sits 60 pixels into the bar at 100. The test expects that to count as over once
  // the bar is shown, as it falls within the 52 to 268 span of the collapsed default region.
  w.desktop.pointer->set(platform::PointerState{100 + 60, 10, false});
  (void)w.fake().hide_window("bar");
  ASSERT_TRUE(start_widget_hover(w.app(), threads));
  // Hidden: not over, clicks pass.
  ASSERT_TRUE(w.fake().pump_until(
      [&] { return w.desktop.screens->geometry("bar").ignore_pointer.has_value(); }));
  // A hidden bar counts as not over, so it lets clicks pass.
  EXPECT_EQ(w.desktop.screens->geometry("bar").ignore_pointer, true);
  ASSERT_TRUE(w.fake().pump_until([&] { return !w.fake().events("bar").empty(); }));
  EXPECT_EQ(w.fake().events("bar").front(),
            (platform::EmittedEvent{"tavro:widget-hover", "false"}));

  (void)w.fake().show_window("bar");
  // Showing the bar with the pointer still inside clears click-through and, on a later pass, sends
  // true to the page.
  ASSERT_TRUE(w.fake().pump_until(
      [&] { return w.desktop.screens->geometry("bar").ignore_pointer == false; }));
  ASSERT_TRUE(w.fake().pump_until([&] {
    return w.fake().events("bar").back() == platform::EmittedEvent{"tavro:widget-hover", "true"};
  }));
  // At 400 the pointer is 300 pixels into the bar, past the region's right edge at 268, so
  // click-through returns.
  w.desktop.pointer->set(platform::PointerState{100 + 300, 10, false});
  ASSERT_TRUE(w.fake().pump_until(
      [&] { return w.desktop.screens->geometry("bar").ignore_pointer == true; }));
  // The bar's destruction ends the thread.
  w.fake().fire_window_event("bar", {platform::WindowEventKind::kDestroyed});
  // Joining only finishes once the thread has left its loop after the destroy event.
  threads.stop_and_join();
}

TEST(WidgetHover, TheBarIsAskedAgainOnlyAfterAChange) {
  testing::WindowApp w;
  auto& screens = *w.desktop.screens;
  screens.set_geometry("bar", {.position = {100, 0}, .outer = {320, 220}, .inner = {320, 220}});
  // The returned counter is shared with the ShownBar below, and the test increments it itself
  // after each change it makes.
  auto changes = screens.count_shown_changes("bar");
  ShownBar shown(screens.shown_window_changes("bar"));
  const auto ask = [&] {
    const auto* bar = shown.current(screens);
    EXPECT_NE(bar, nullptr);
    // A null pointer from current means the watch has ended. Otherwise the pointed-to optional is
    // empty while the bar is hidden.
    return bar != nullptr ? *bar : std::nullopt;
  };
  EXPECT_EQ(ask()->outer_position, (platform::PixelPoint{100, 0}));
  for (int i = 0; i < 5; ++i) (void)ask();
  // Six asks with no change in the count made a single query.
  EXPECT_EQ(screens.shown_window_calls(), 1);

  screens.set_geometry("bar", {.position = {140, 0}, .outer = {320, 220}, .inner = {320, 220}});
  ++*changes;
  EXPECT_EQ(ask()->outer_position, (platform::PixelPoint{140, 0}));
  (void)w.fake().hide_window("bar");
  ++*changes;
  EXPECT_FALSE(ask().has_value());
  // That is three queries in all: the first one and one after each of the two counted changes.
  EXPECT_EQ(screens.shown_window_calls(), 3);

  // A bar that is gone ends the watch; without a count every pass asks.
  screens.fail_operations();
  ++*changes;
  // A failing query after a change ends the watch, so current returns nullptr instead of a hidden
  // bar.
  EXPECT_EQ(shown.current(screens), nullptr);
  screens.fail_operations(false);
  ShownBar uncounted(nullptr);
  (void)uncounted.current(screens);
  (void)uncounted.current(screens);
  // The failed query made four, and the ShownBar without a counter queries on each of its two
  // calls, giving six.
  EXPECT_EQ(screens.shown_window_calls(), 6);
}

TEST(WidgetHover, AWindowQueryThatFailsEndsTheThread) {
  testing::WindowApp w;
  BackgroundThreads threads;
  // Outside every region: the failing query is the only one the thread still makes.
  w.desktop.pointer->set(platform::PointerState{600, 10, false});
  ASSERT_TRUE(start_widget_hover(w.app(), threads));
  ASSERT_TRUE(w.fake().pump_until([&] { return !w.fake().events("bar").empty(); }));
  w.desktop.screens->fail_operations();
  // A live thread, even one that took the failure for a hidden bar, tells the page at least
  // every 16 passes (about half a second); an ended one never again.
  (void)w.fake().pump_until([] { return false; }, std::chrono::milliseconds(100));
  // The 100 ms pump lets events already on their way arrive before the count is taken.
  const auto events = w.fake().events("bar").size();
  (void)w.fake().pump_until([] { return false; }, std::chrono::milliseconds(700));
  // 700 ms is longer than the 16-pass repeat, so a thread that was still running would have sent
  // at least once more.
  EXPECT_EQ(w.fake().events("bar").size(), events);
  threads.stop_and_join();
}

TEST(WidgetHover, WithoutAPointerReaderTheBarKeepsTakingClicks) {
  testing::WindowApp w;
  BackgroundThreads threads;
  // Opening the pointer reader fails, yet starting still succeeds.
  w.desktop.pointer->fail_open();
  ASSERT_TRUE(start_widget_hover(w.app(), threads));
  threads.stop_and_join();
  // The flag was never set, so the bar goes on taking clicks.
  EXPECT_FALSE(w.desktop.screens->geometry("bar").ignore_pointer.has_value());
}

}  // namespace
}  // namespace tavro::windows
