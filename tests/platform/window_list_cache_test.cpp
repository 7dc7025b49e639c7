// The window list kept from change notices: what it reads again after each kind of notice,
// and that what it returns is what a fresh read would give.
#include "platform/window_list_cache.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tavro::platform {
namespace {

// A desktop whose windows the test changes, counting every read the cache makes.
class CountingReads final : public WindowReads {
 public:
  std::vector<std::uint32_t> stacking(bool& is_managed) override {
    ++stacking_reads;
    is_managed = managed;
    return order;
  }
  std::optional<std::uint32_t> current_desktop() override {
    ++desktop_reads;
    return desktop;
  }
  RawWindow window(std::uint32_t id, bool is_managed) override {
    window_reads.push_back(id);
    RawWindow raw = windows.at(id);
    if (!is_managed) raw.hidden = false;  // only a window manager minimises
    return raw;
  }
  void watch(std::uint32_t id) override { watched.insert(id); }

  // What reading everything afresh would give.
  std::vector<RawWindow> fresh() {
    std::vector<RawWindow> raw;
    for (const auto id : order) {
      RawWindow w = windows.at(id);
      if (!managed) w.hidden = false;
      raw.push_back(w);
    }
    return raw;
  }

  std::vector<std::uint32_t> order{3, 2, 1};
  std::map<std::uint32_t, RawWindow> windows{
      {1, {1, true, false, 0, WindowKind::kNormal, 11, 0, 0, 100, 100}},
      {2, {2, true, false, 0, WindowKind::kNormal, 12, 10, 10, 100, 100}},
      {3, {3, true, false, 0, WindowKind::kDialog, 13, 20, 20, 100, 100}}};
  bool managed = true;
  std::optional<std::uint32_t> desktop = 0;
  int stacking_reads = 0;
  int desktop_reads = 0;
  std::vector<std::uint32_t> window_reads;
  std::set<std::uint32_t> watched;
};

bool same(const std::vector<RawWindow>& a, const std::vector<RawWindow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].viewable != b[i].viewable || a[i].hidden != b[i].hidden ||
        a[i].desktop != b[i].desktop || a[i].kind != b[i].kind || a[i].pid != b[i].pid ||
        a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
        a[i].height != b[i].height) {
      return false;
    }
  }
  return true;
}

class KeptWindowList : public ::testing::Test {
 protected:
  // Refreshes and checks the result against a fresh read; returns the windows read.
  std::vector<std::uint32_t> refresh() {
    reads_.window_reads.clear();
    EXPECT_TRUE(same(cache_.refresh(reads_), reads_.fresh()));
    return reads_.window_reads;
  }

  CountingReads reads_;
  WindowListCache cache_;
};

TEST_F(KeptWindowList, ReadsEverythingOnceThenNothingUntilANotice) {
  EXPECT_EQ(refresh(), (std::vector<std::uint32_t>{3, 2, 1}));
  EXPECT_EQ(reads_.watched, (std::set<std::uint32_t>{1, 2, 3}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(refresh().empty());
  EXPECT_EQ(reads_.stacking_reads, 1);
  EXPECT_EQ(reads_.desktop_reads, 1);
}

TEST_F(KeptWindowList, EachNoticeRereadsOnlyWhatItNames) {
  refresh();

  // A window moved (or was minimised, or changed desktop): only it.
  reads_.windows[2].x = 300;
  cache_.window_changed(2);
  EXPECT_EQ(refresh(), (std::vector<std::uint32_t>{2}));

  // Raised to the front: the order, no window.
  reads_.order = {2, 3, 1};
  cache_.stacking_changed();
  EXPECT_TRUE(refresh().empty());
  EXPECT_EQ(reads_.stacking_reads, 2);

  // A new window and a closed one: the new one is watched and read, the closed one forgotten.
  reads_.windows[4] = {4, true, false, 0, WindowKind::kNormal, 14, 5, 5, 50, 50};
  reads_.order = {4, 2, 3};
  cache_.stacking_changed();
  EXPECT_EQ(refresh(), (std::vector<std::uint32_t>{4}));
  EXPECT_TRUE(reads_.watched.contains(4));
  reads_.order = {4, 2, 3, 1};  // back again: read anew, not from what was kept
  reads_.windows[1].y = 77;
  cache_.stacking_changed();
  EXPECT_EQ(refresh(), (std::vector<std::uint32_t>{1}));

  // Another desktop: only the desktop number.
  reads_.desktop = 1;
  cache_.desktop_changed();
  EXPECT_TRUE(refresh().empty());
  EXPECT_EQ(cache_.current_desktop(), std::optional<std::uint32_t>(1));
}

TEST_F(KeptWindowList, ANoticeAboutAnUnknownWindowRereadsAll) {
  refresh();
  // A window manager's frame moved: the window inside it moved too.
  reads_.windows[1].x = 640;
  cache_.window_changed(999);
  EXPECT_EQ(refresh(), (std::vector<std::uint32_t>{3, 2, 1}));
}

TEST_F(KeptWindowList, AWindowManagerComingOrGoingRereadsAll) {
  reads_.windows[1].hidden = true;
  refresh();
  reads_.managed = false;
  cache_.stacking_changed();
  EXPECT_EQ(refresh(), (std::vector<std::uint32_t>{3, 2, 1}));
}

TEST_F(KeptWindowList, KeepsOnlyTheFirst512) {
  reads_.order.clear();
  reads_.windows.clear();
  for (std::uint32_t id = 1; id <= 600; ++id) {
    reads_.order.push_back(id);
    reads_.windows[id] = {id, true, false, 0, WindowKind::kNormal, 10, 0, 0, 10, 10};
  }
  reads_.window_reads.clear();
  EXPECT_EQ(cache_.refresh(reads_).size(), kMaxExaminedWindows);
  EXPECT_EQ(reads_.window_reads.size(), kMaxExaminedWindows);
  EXPECT_EQ(reads_.watched.size(), kMaxExaminedWindows);
}

}  // namespace
}  // namespace tavro::platform
