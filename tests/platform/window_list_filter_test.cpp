// Which system windows a student may drag onto the bar.
#include "platform/window_list_filter.hpp"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

// A visible window on desktop 0 with a process id and a nonzero size; each test case changes one
// field of it.
RawWindow normal(std::uint32_t id, std::int32_t pid) {
  RawWindow w;
  w.id = id;
  w.viewable = true;
  w.pid = pid;
  w.desktop = 0;
  w.x = 101;
  w.y = -51;
  w.width = 400;
  w.height = 300;
  return w;
}

TEST(WindowListFilter, KeepsOtherProgramsVisibleNormalAndDialogWindowsInOrder) {
  std::vector<RawWindow> raw;
  raw.push_back(normal(1, 50));
  auto own = normal(2, 42);
  raw.push_back(own);
  auto dock = normal(3, 50);
  dock.kind = WindowKind::kOther;
  raw.push_back(dock);
  auto dialog = normal(4, 51);
  dialog.kind = WindowKind::kDialog;
  raw.push_back(dialog);
  auto minimised = normal(5, 50);
  minimised.hidden = true;
  raw.push_back(minimised);
  auto unmapped = normal(6, 50);
  unmapped.viewable = false;
  raw.push_back(unmapped);
  auto elsewhere = normal(7, 50);
  elsewhere.desktop = 1;
  raw.push_back(elsewhere);
  auto sticky = normal(8, 50);
  sticky.desktop = 0xFFFFFFFF;
  raw.push_back(sticky);
  auto no_pid = normal(9, 50);
  no_pid.pid.reset();
  raw.push_back(no_pid);
  auto empty = normal(10, 50);
  empty.width = 0;
  raw.push_back(empty);

  // Arguments: our own process id 42, current desktop 0, scale 1. Kept are window 1, dialog 4, and
  // sticky window 8, whose desktop number 0xFFFFFFFF is shown on every desktop. Dropped are our
  // own window, kind `kOther`, minimised, unmapped, another desktop, no process id, and zero
  // width.
  const auto kept = select_system_windows(raw, 42, 0, 1);
  std::vector<std::uint32_t> ids;
  for (const auto& w : kept) ids.push_back(w.window_id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 4, 8}));
  EXPECT_EQ(kept[0], (SystemWindow{1, 50, 101, -51, 400, 300}));

  // Without a desktop manager every desktop counts.
  EXPECT_EQ(select_system_windows(raw, 42, std::nullopt, 1).size(), 4u);
}

TEST(WindowListFilter, DividesByTheScaleAndLooksAtTheFirst512Only) {
  const auto kept = select_system_windows({normal(1, 50)}, 42, 0, 2);
  // At scale 2, 101 becomes 51 and -51 becomes -26: halves round away from zero.
  EXPECT_EQ(kept[0], (SystemWindow{1, 50, 51, -26, 200, 150}));  // halves away from zero

  std::vector<RawWindow> many(512, RawWindow{});
  many.push_back(normal(600, 50));
  // The first 512 entries are default windows that are not kept, and window 600 comes after them,
  // so it is never looked at.
  EXPECT_TRUE(select_system_windows(many, 42, 0, 1).empty());
}

}  // namespace
}  // namespace tavro::platform
