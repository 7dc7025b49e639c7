// Bar placement: reading the simulated notch, the placement plans, and the notch-change rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "windows/notch_plan.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using testing::monitor;

// Spaces around either number are accepted, and so is a fraction, but an upper-case X, a missing
// side, a second x or an empty or unset value yields no notch.
TEST(SimulatedNotch, ReadsWidthAndHeightSplitAtTheFirstLowerCaseX) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<std::pair<double, double>> notch;
  } cases[] = {
      {"200x32", std::pair{200.0, 32.0}},
      {"200 x 32", std::pair{200.0, 32.0}},
      {" 180.5x30 ", std::pair{180.5, 30.0}},
      {"200X32", std::nullopt},
      {"x32", std::nullopt},
      {"200x", std::nullopt},
      {"abc", std::nullopt},
      {"200x32x4", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto notch = parse_simulated_notch(c.text);
    // ASSERT stops the case before the dereferences below when only one side has a value.
    ASSERT_EQ(notch.has_value(), c.notch.has_value()) << (c.text ? *c.text : "(unset)");
    if (notch) {
      EXPECT_EQ(notch->width, c.notch->first);
      EXPECT_EQ(notch->height, c.notch->second);
    }
  }
}

// The helper runs the same two steps as the real placement: it probes the notch from the simulated
// value and the monitor, then plans. It keeps "always on top" on unless a test turns it off.
PlacementPlan plan(std::optional<SimulatedNotch> simulated, const platform::Monitor& m,
                   bool on_top = true) {
  return plan_bar_placement(m, probe_notch(simulated, m), on_top);
}

TEST(BarPlacementPlan, SimulatedNotchAtScaleTwoCoversTheTopEdgeCentred) {
  const auto m = monitor(2560, 1600, 2);
  const auto placed = plan(SimulatedNotch{200, 32}, m);
  const auto* notch = std::get_if<NotchPlacement>(&placed);
  ASSERT_NE(notch, nullptr);
  // The frame is 320 by 252 points, the 220-high bar plus the 32-high notch, doubled at scale 2 to
  // 640 by 504 pixels. It is centred at (2560 - 640) / 2 = 960.
  EXPECT_EQ(notch->frame, (platform::PixelSize{640, 504}));
  EXPECT_EQ(notch->position, (platform::PixelPoint{960, 0}));
  EXPECT_EQ(notch->notch, (NotchInfo{true, 200, 32}));
}

TEST(BarPlacementPlan, OutOfBoundsNotchesAndNoNotchFallBackToTheWorkArea) {
  const auto m = monitor(1280, 1024, 1, 24);  // a 24-pixel panel at the top
  // Each of these simulated notches is refused by the probe or the plan, as is no notch at all.
  // The result is the normal bar below the 24-pixel panel.
  for (const auto& simulated :
       {std::optional<SimulatedNotch>{SimulatedNotch{236, 32}},
        std::optional<SimulatedNotch>{SimulatedNotch{38, 32}},
        std::optional<SimulatedNotch>{SimulatedNotch{200, 46}},
        std::optional<SimulatedNotch>{SimulatedNotch{200, 15}},
        std::optional<SimulatedNotch>{SimulatedNotch{NAN, 30}}, std::optional<SimulatedNotch>{}}) {
    const auto placed = plan(simulated, m);
    const auto* normal = std::get_if<NormalPlacement>(&placed);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->size, (platform::PixelSize{320, 220}));
    EXPECT_EQ(normal->top, 24);
    // Centred on the 1280-wide work area, the 320-wide bar gets (1280 - 320) / 2 = 480.
    EXPECT_EQ(normal_bar_x(*normal, true, 0), 480);
  }
}

TEST(BarPlacementPlan, AlwaysOnTopOffMeansNormalModeEvenWithANotch) {
  const auto placed = plan(SimulatedNotch{200, 32}, monitor(1280, 1024, 1), false);
  EXPECT_TRUE(std::holds_alternative<NormalPlacement>(placed));
}

TEST(BarPlacementPlan, NotchFrameThatDoesNotFitFallsBack) {
  // A notch near the right edge: the 320-point frame centred on it would leave the screen.
  const NotchProbe edge{ProbeKind::kNotch, 1150, 100, 32, 32};
  EXPECT_TRUE(std::holds_alternative<NormalPlacement>(
      plan_bar_placement(monitor(1280, 1024, 1), edge, true)));
  // On a screen narrower than the frame it is cut to the screen and still centred.
  const auto narrow = plan(SimulatedNotch{200, 32}, monitor(600, 1000, 2));
  // The 640-pixel frame is cut to the 600-pixel screen, and its 504-pixel height is kept.
  EXPECT_EQ(std::get<NotchPlacement>(narrow).frame, (platform::PixelSize{600, 504}));
}

TEST(BarPlacementPlan, UnusableScalesPlaceNothingAndNeverReachAnIntegerConversion) {
  // The values are zero, negative, 17, not finite, and the smallest positive double. Each one
  // gives NoPlacement, with or without a notch.
  for (const double scale : std::vector<double>{0.0, -1.0, 17.0, NAN, INFINITY,
                                                std::numeric_limits<double>::denorm_min()}) {
    auto m = monitor(1280, 1024, 1);
    m.scale = scale;
    EXPECT_TRUE(std::holds_alternative<NoPlacement>(plan(SimulatedNotch{200, 32}, m))) << scale;
    EXPECT_TRUE(std::holds_alternative<NoPlacement>(plan(std::nullopt, m))) << scale;
  }
}

TEST(BarPlacementPlan, ProbeWithoutAnswerIsNormalModeWithoutInset) {
  // The 50 carried by an unavailable probe is ignored, so the bar sits at the top.
  NotchProbe unavailable{ProbeKind::kUnavailable, 0, 0, 0, 50};
  const auto placed = plan_bar_placement(monitor(1280, 1024, 1), unavailable, true);
  const auto* normal = std::get_if<NormalPlacement>(&placed);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->top, 0);
  NotchProbe inset{ProbeKind::kNone, 0, 0, 0, 30};
  // With kNone the 30 is applied as an inset scaled to pixels: 30 × 2 = 60.
  const auto below = plan_bar_placement(monitor(1280, 1024, 2), inset, true);
  EXPECT_EQ(std::get<NormalPlacement>(below).top, 60);
}

TEST(BarPlacementPlan, NoRoomInTheWorkAreaPlacesNothing) {
  auto m = monitor(1280, 1024, 1);
  // A zero-wide work area leaves no room for the 320-wide bar.
  m.work_size = {0, 1024};
  EXPECT_TRUE(std::holds_alternative<NoPlacement>(plan(std::nullopt, m)));
  // An inset of 2000 reaches below the 1024-high screen, so nothing is placed.
  NotchProbe deep{ProbeKind::kNone, 0, 0, 0, 2000};
  EXPECT_TRUE(
      std::holds_alternative<NoPlacement>(plan_bar_placement(monitor(1280, 1024, 1), deep, true)));
}

TEST(BarPlacementPlan, KeepsTheBarsXWhileItFitsAndPullsItBackOtherwise) {
  // The work area starts at 100 and is 1000 wide, so the largest x that keeps the 320-wide bar
  // inside is 100 + 1000 - 320 = 780. A larger x is pulled back to that value and a smaller one to
  // 100. Centring gives 100 + (1000 - 320) / 2 = 440.
  const NormalPlacement p{{320, 220}, 0, 100, 1000};
  EXPECT_EQ(normal_bar_x(p, false, 500), 500);
  EXPECT_EQ(normal_bar_x(p, false, 780), 780);  // right edge on the work area's edge
  EXPECT_EQ(normal_bar_x(p, false, 900), 780);
  EXPECT_EQ(normal_bar_x(p, false, -50), 100);
  EXPECT_EQ(normal_bar_x(p, true, 0), 440);
}

TEST(NotchChange, OnlyRealChangesAreAnnounced) {
  const NotchInfo none{};
  const NotchInfo a{true, 200, 32};
  // With no earlier value, even "no notch" counts as a change, so the first placement always
  // announces.
  EXPECT_TRUE(notch_changed(std::nullopt, none));
  EXPECT_TRUE(notch_changed(none, a));
  EXPECT_TRUE(notch_changed(a, none));
  EXPECT_TRUE(notch_changed(a, NotchInfo{true, 200, 30}));
  EXPECT_FALSE(notch_changed(a, a));
  // Two infos without a notch count as equal whatever sizes they carry.
  EXPECT_FALSE(notch_changed(none, NotchInfo{false, 5, 5}));
}

TEST(Rounding, HalvesAwayFromZeroAndNothingForNonFiniteValues) {
  EXPECT_EQ(round_half_away(2.5), 3);
  EXPECT_EQ(round_half_away(-2.5), -3);
  // 1e300 is finite but has no integer result, and like NaN and infinity it yields nothing.
  EXPECT_EQ(round_half_away(1e300), std::nullopt);
  EXPECT_EQ(round_half_away(NAN), std::nullopt);
  EXPECT_EQ(round_half_away(-INFINITY), std::nullopt);
}

// The executor over the fake screens.
TEST(PlaceBarWindow, NotchModeSetsLevelSizeAndPositionOnceAndAnnouncesTheNotchOnce) {
  testing::WindowApp w;
  w.desktop.screens->set_monitors({monitor(2560, 1600, 2)});
  ::setenv(kSimulateNotchVariable, "200x32", 1);
  // Placing twice with the same notch must not resize or relevel a second time, nor announce
  // again, as the counts below check.
  ASSERT_TRUE(place_bar_window(w.app(), true).value());
  ASSERT_TRUE(place_bar_window(w.app(), false).value());
  ::unsetenv(kSimulateNotchVariable);
  const auto g = w.desktop.screens->geometry("bar");
  EXPECT_TRUE(g.top_edge_level);
  EXPECT_EQ(g.outer, (platform::PixelSize{640, 504}));
  EXPECT_EQ(g.position, (platform::PixelPoint{960, 0}));
  EXPECT_EQ(g.size_changes, 1);
  EXPECT_EQ(g.level_changes, 1);
  EXPECT_EQ(w.events("bar"), (std::vector<platform::EmittedEvent>{
                                 {"tavro:widget-notch", R"({"width":200.0,"height":32.0})"}}));
  // The command returns the notch that the last placement recorded.
  auto answer = w.call("workspace", "widget_notch");
  EXPECT_EQ(answer->value().dump(), R"({"width":200.0,"height":32.0})");

  // Leaving notch mode restores "always on top" from the settings and tells the page.
  (**w.state->settings.lock()).always_on_top = false;
  // With the variable unset, the next placement finds no notch. It takes "always on top" from the
  // settings, now off, and announces null.
  ASSERT_TRUE(place_bar_window(w.app(), false).value());
  EXPECT_FALSE(w.desktop.screens->geometry("bar").always_on_top);
  EXPECT_EQ(w.events("bar").back(), (platform::EmittedEvent{"tavro:widget-notch", "null"}));
}

TEST(PlaceBarWindow, WithoutNotchNothingIsEverAnnounced) {
  testing::WindowApp w;
  // Before any placement the command answers null.
  EXPECT_EQ(w.call("bar", "widget_notch")->value().dump(), "null");
  ASSERT_TRUE(place_bar_window(w.app(), true).value());
  // The bar is centred at 480, and with no notch no event goes to the page.
  EXPECT_EQ(w.desktop.screens->geometry("bar").position, (platform::PixelPoint{480, 0}));
  EXPECT_TRUE(w.events("bar").empty());
  w.desktop.screens->set_monitors({});
  // With no monitor there is nothing to place, which is reported as false rather than as an error.
  EXPECT_FALSE(place_bar_window(w.app(), false).value());
  w.desktop.screens->set_monitors({monitor(1280, 1024, 1)});
  w.desktop.screens->fail_operations();
  // A failing window operation turns into the WINDOW_ACTION error.
  EXPECT_EQ(place_bar_window(w.app(), false).error().code, "WINDOW_ACTION");
}

}  // namespace
}  // namespace tavro::windows
