// The commands running on the runtime, named for the log of an end that cannot wait for them.
#include <gtest/gtest.h>

#include <optional>

#include "lib/running_work.hpp"

namespace tavro::app {
namespace {

TEST(RunningWork, NamesWhatRunsInByteOrderWithItsCountAndForgetsWhatEnded) {
  RunningWork work;
  EXPECT_EQ(work.text(), "");
  std::optional<RunningWork::Entry> dialog(std::in_place, work, "pick_files");
  {
    RunningWork::Entry load(work, "load_workspace");
    RunningWork::Entry second_dialog(work, "pick_files");
    EXPECT_EQ(work.text(), "load_workspace,pick_files×2");
  }
  EXPECT_EQ(work.text(), "pick_files");
  dialog.reset();
  EXPECT_EQ(work.text(), "");
}

}  // namespace
}  // namespace tavro::app
