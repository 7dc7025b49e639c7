// Which repaints of a web view reach over the whole view.
#include "platform/view_repaint.hpp"

#include <climits>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

// A repaint rectangle {x, y, width, height} counts as whole only if it reaches over every pixel of
// the 320×220 view; for example {0, 0, 320, 219} leaves row 219 uncovered.
TEST(ViewRepaint, OnlyARepaintOverTheWholeViewCountsAsWhole) {
  struct Case {
    const char* what;
    ViewRect asked;
    bool whole;
  };
  const Case cases[] = {
      {"the whole bar", {0, 0, 320, 220}, true},
      {"more than the bar", {-10, -10, 400, 300}, true},
      {"the collapsed island", {52, 0, 216, 28}, false},
      {"the open island", {2, 0, 316, 216}, false},
      {"one pixel row short at the bottom", {0, 0, 320, 219}, false},
      {"one pixel column short at the right", {0, 0, 319, 220}, false},
      {"starting one row down", {0, 1, 320, 219}, false},
      {"an uncovered band at the top", {0, 0, 320, 84}, false},
      {"empty", {0, 0, 0, 0}, false},
      {"reaching the limits of int", {INT_MIN / 2, INT_MIN / 2, INT_MAX, INT_MAX}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(covers_whole_view(c.asked, 320, 220), c.whole) << c.what;
  }
}

// When the view has zero width or height there is nothing to cover, so even a one-pixel repaint
// counts.
TEST(ViewRepaint, AViewWithoutAreaIsCoveredByAnyRepaint) {
  EXPECT_TRUE(covers_whole_view({5, 5, 1, 1}, 0, 220));
  EXPECT_TRUE(covers_whole_view({5, 5, 1, 1}, 320, 0));
}

}  // namespace
}  // namespace tavro::platform
