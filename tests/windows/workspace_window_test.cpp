// The workspace window: open_workspace's checks and events, the fit plan and the check.
#include <gtest/gtest.h>

#include "windows/window_test_support.hpp"
#include "windows/workspace_window.hpp"

namespace tavro::windows {
namespace {

using platform::Json;
using platform::PixelPoint;
using platform::PixelSize;

// Used as the document id as it is and, wrapped in braces, as the source id.
constexpr const char* kUuid = "6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5";

TEST(OpenWorkspace, ChecksFirstThenShowsAndSendsTheEventsInOrder) {
  testing::WindowApp w;
  (void)w.fake().hide_window("workspace");
  // The capitalised panel name is rejected, and so is a malformed document id, which is reported
  // as SOURCE_INVALID.
  for (const auto& [args, code] : std::vector<std::pair<Json, const char*>>{
           {{{"panel", "Settings"}}, "PANEL_INVALID"},
           {{{"sourceId", "nope"}}, "SOURCE_INVALID"},
           {{{"documentId", "123"}, {"panel", "settings"}}, "SOURCE_INVALID"}}) {
    EXPECT_EQ(w.call("bar", "open_workspace", args)->value()["code"], code) << args;
  }
  // None of the rejected calls showed the window or sent an event, so the checks run before
  // anything happens.
  EXPECT_FALSE(w.fake().window("workspace")->visible);
  EXPECT_TRUE(w.events("workspace").empty());

  // A braced source id is accepted and passed on in the open-source payload exactly as given.
  const std::string braced = std::string("{") + kUuid + "}";
  ASSERT_TRUE(w.call("bar", "open_workspace",
                     {{"documentId", kUuid}, {"panel", "context"}, {"sourceId", braced}})
                  ->ok());
  EXPECT_TRUE(w.fake().window("workspace")->visible);
  EXPECT_TRUE(w.fake().window("workspace")->focused);
  // The page gets the source first, then the document, then the panel.
  EXPECT_EQ(w.events("workspace"),
            (std::vector<platform::EmittedEvent>{
                {"tavro:open-source", R"({"sourceId":")" + braced + R"("})"},
                {"tavro:open-document", std::string(R"({"documentId":")") + kUuid + R"("})"},
                {"tavro:show-panel", R"({"panel":"context"})"}}));
}

TEST(WorkspaceFit, Plans) {
  const PixelPoint work{0, 0};
  const PixelSize screen{1920, 1080};
  // The cases, traced: 1920 - 1080 = 840 pulls a window that is half off the right edge back in. A
  // negative y is clamped to 0. At scale 2 the inner size is raised to 1080 x 860, unless the work
  // area is smaller, in which case it is capped to 800 x 600. Position uses the outer size, so
  // 1920 - 1100 = 820. A zero inner size or a zero scale gives no plan.
  struct Case {
    const char* name;
    PixelSize work_size;
    double scale;
    PixelPoint position;
    PixelSize outer, inner;
    std::optional<PixelPoint> want_position;
    PixelSize want_inner;
  } cases[] = {
      {"fits", screen, 1, {100, 100}, {1080, 760}, {1080, 760}, PixelPoint{100, 100}, {1080, 760}},
      {"half off the right",
       screen,
       1,
       {1500, 100},
       {1080, 760},
       {1080, 760},
       PixelPoint{840, 100},
       {1080, 760}},
      {"above the top",
       screen,
       1,
       {10, -300},
       {1080, 760},
       {1080, 760},
       PixelPoint{10, 0},
       {1080, 760}},
      {"too small", screen, 2, {0, 0}, {400, 300}, {400, 300}, PixelPoint{0, 0}, {1080, 860}},
      {"screen smaller than the minimum",
       {800, 600},
       2,
       {0, 0},
       {400, 300},
       {400, 300},
       PixelPoint{0, 0},
       {800, 600}},
      {"frame counted",
       screen,
       1,
       {1000, 0},
       {1100, 800},
       {1080, 760},
       PixelPoint{820, 0},
       {1080, 760}},
      {"zero inner size", screen, 1, {0, 0}, {0, 0}, {0, 0}, std::nullopt, {}},
      {"bad scale", screen, 0, {0, 0}, {10, 10}, {10, 10}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto fit = plan_workspace_fit(work, c.work_size, c.scale, c.position, c.outer, c.inner);
    // Stops the case when the plan's presence differs, since the fields below would then not
    // exist.
    ASSERT_EQ(fit.has_value(), c.want_position.has_value()) << c.name;
    if (!fit) continue;
    EXPECT_EQ(fit->position, *c.want_position) << c.name;
    EXPECT_EQ(fit->inner, c.want_inner) << c.name;
  }
}

TEST(CheckWorkspaceWindow, MovesBackAndLeavesMinimisedWindowsAlone) {
  testing::WindowApp w;
  // On the default 1280 x 1024 monitor at scale 1, a 1080 x 760 window at (900, 500) is pulled
  // back to (1280 - 1080, 1024 - 760) = (200, 264).
  w.desktop.screens->set_geometry(
      "workspace", {.position = {900, 500}, .outer = {1080, 760}, .inner = {1080, 760}});
  ASSERT_TRUE(check_workspace_window(w.app(), "workspace").ok());
  EXPECT_EQ(w.desktop.screens->geometry("workspace").position, (PixelPoint{200, 264}));
  // The minimum inner size at scale 1 is half the 1080 x 860 that the fit plan uses at scale 2.
  EXPECT_EQ(w.desktop.screens->geometry("workspace").min_inner, (PixelSize{540, 430}));

  // A minimised window far off screen is left where it is.
  w.desktop.screens->set_geometry(
      "workspace",
      {.position = {5000, 5000}, .outer = {100, 100}, .inner = {100, 100}, .minimized = true});
  ASSERT_TRUE(check_workspace_window(w.app(), "workspace").ok());
  EXPECT_EQ(w.desktop.screens->geometry("workspace").position, (PixelPoint{5000, 5000}));
}

}  // namespace
}  // namespace tavro::windows
