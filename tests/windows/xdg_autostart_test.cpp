// Launch at login through an XDG autostart entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/xdg_autostart.hpp"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

TEST(XdgAutostart, FolderFromTheBaseDirectoryVariables) {
  // An absolute config folder is used as given. A relative one is ignored and falls back to
  // .config under the home folder.
  EXPECT_EQ(autostart_folder("/cfg", "/home/a"), fs::path("/cfg/autostart"));
  EXPECT_EQ(autostart_folder("relative", "/home/a"), fs::path("/home/a/.config/autostart"));
  EXPECT_EQ(autostart_folder(std::nullopt, "/home/a"), fs::path("/home/a/.config/autostart"));
  // Without either variable, or with both empty, there is no folder.
  EXPECT_EQ(autostart_folder(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(autostart_folder("", ""), std::nullopt);
}

TEST(XdgAutostart, ExecLineQuotesThePathAndAddsTheArgument) {
  // A plain path goes in unquoted, followed by the --autostart argument.
  EXPECT_NE(autostart_entry_text("/opt/tavro/tavro-desktop")
                .find("\nExec=/opt/tavro/tavro-desktop --autostart\n"),
            std::string::npos);
  const auto quoted = autostart_entry_text("/home/a b/100%/$x\"y");
  // A path with a space is double-quoted, % is doubled, and $ and " each get two backslashes in
  // the entry text.
  EXPECT_NE(quoted.find(R"(Exec="/home/a b/100%%/\\$x\\"y" --autostart)"), std::string::npos)
      << quoted;
}

TEST(XdgAutostart, EnableWritesTheEntryAndDisableRemovesIt) {
  std::string pattern = (fs::temp_directory_path() / "tavro-autostart-XXXXXX").string();
  // A fresh temporary root; the autostart folder inside it does not exist yet, so nothing is
  // enabled at first.
  const fs::path root = ::mkdtemp(pattern.data());
  auto launch = make_xdg_launch_at_login(root / "autostart", "/usr/bin/tavro-desktop");
  EXPECT_FALSE(launch->is_enabled().value());
  ASSERT_TRUE(launch->enable().ok());
  // Enabling twice succeeds both times, and so does disabling twice below.
  ASSERT_TRUE(launch->enable().ok());
  EXPECT_TRUE(launch->is_enabled().value());
  std::ifstream entry(root / "autostart" / "com.tavro.desktop.desktop");
  std::stringstream text;
  text << entry.rdbuf();
  // The entry written under its fixed file name starts with the [Desktop Entry] header.
  EXPECT_EQ(text.str().rfind("[Desktop Entry]\n", 0), 0u);
  ASSERT_TRUE(launch->disable().ok());
  ASSERT_TRUE(launch->disable().ok());
  EXPECT_FALSE(launch->is_enabled().value());
  // A file where the folder should be: enabling fails.
  std::ofstream(root / "blocked") << "x";
  // A regular file sitting where the folder should be makes enable fail.
  EXPECT_FALSE(make_xdg_launch_at_login(root / "blocked", "/x")->enable().ok());
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavro::platform
