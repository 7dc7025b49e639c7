/*
 * Checks that the data, cache and log folders are built under an absolute home folder. A trailing
 * slash on the home gives the same paths. No folders come back when the home is unset, empty,
 * relative or ".".
 */
#include "tavro/common/app_folders.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(AppFolders, AllUnderTheHomeFolder) {
  auto folders = app_folders_for_home("/home/student");
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(folders->data, "/home/student/.local/share/com.tavro.desktop");
  EXPECT_EQ(folders->cache, "/home/student/.cache/com.tavro.desktop");
  EXPECT_EQ(folders->logs, "/home/student/.local/state/com.tavro.desktop/logs");

  EXPECT_EQ(app_folders_for_home("/home/student/")->data,
            "/home/student/.local/share/com.tavro.desktop");
}

TEST(AppFolders, NoFoldersWithoutAUsableHome) {
  for (std::optional<std::string_view> home :
       {std::optional<std::string_view>(), std::optional<std::string_view>(""),
        std::optional<std::string_view>("relative/home"), std::optional<std::string_view>(".")}) {
    // The unset case prints as "<unset>" so a failing row can still be told apart from the empty
    // string.
    EXPECT_FALSE(app_folders_for_home(home).has_value()) << home.value_or("<unset>");
  }
}

}  // namespace
}  // namespace tavro
