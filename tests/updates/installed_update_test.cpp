#include "updates/installed_update.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "store/store_test_app.hpp"
#include "updates/package_builder.hpp"

namespace tavro::updates {
namespace {

namespace fs = std::filesystem;
using testing_support::build_package;
using testing_support::minimal_tree;
using testing_support::TempFolder;

TEST(InstalledUpdate, LoginStartsCurrentOnlyFromTheInstallTree) {
  TempFolder folder;
  const InstallLayout layout{fs::canonical(folder.path()) / "tavro"};
  ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree())));
  const fs::path installed = layout.versions() / "1.2.0" / kPackageProgram;
  EXPECT_EQ(login_program(layout, installed), layout.program());
  EXPECT_EQ(login_program(layout, "/usr/bin/tavro-desktop"), "/usr/bin/tavro-desktop");
  EXPECT_EQ(login_program(std::nullopt, installed), installed);
  // A folder beside the tree whose name only starts like it.
  EXPECT_EQ(login_program(layout, layout.root / "versions-old/bin/x"),
            layout.root / "versions-old/bin/x");
}

TEST(InstalledUpdate, HandsOverOnlyToANewerProgramOfOurOwnTree) {
  struct Case {
    const char* name;
    const char* running_version;
    std::function<void(const InstallLayout&, const fs::path& program)> spoil;
    bool hands_over;
  };
  const std::vector<Case> cases = {
      {"newer", "1.1.1", nullptr, true},
      {"pre-release of the same", "1.2.0-beta.1", nullptr, true},
      {"equal", "1.2.0", nullptr, false},
      {"older", "1.3.0", nullptr, false},
      {"unreadable own version", "dev", nullptr, false},
      {"not runnable", "1.1.1", [](auto&, auto& program) { ::chmod(program.c_str(), 0644); },
       false},
      {"writable by others", "1.1.1", [](auto&, auto& program) { ::chmod(program.c_str(), 0757); },
       false},
      {"folder writable by others", "1.1.1",
       [](auto& layout, auto&) { ::chmod((layout.versions() / "1.2.0").c_str(), 0777); }, false},
      {"program is a link", "1.1.1",
       [](auto&, auto& program) {
         fs::rename(program, program.parent_path() / "real");
         fs::create_symlink("real", program);
       },
       false},
      {"current points outside versions", "1.1.1",
       [](auto& layout, auto&) {
         fs::rename(layout.versions() / "1.2.0", layout.root / "1.2.0");
         fs::remove(layout.current());
         fs::create_directory_symlink("1.2.0", layout.current());
       },
       false},
      {"no current", "1.1.1", [](auto& layout, auto&) { fs::remove(layout.current()); }, false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const InstallLayout layout{fs::canonical(folder.path()) / "tavro"};
    ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree())));
    const fs::path program = layout.versions() / "1.2.0" / kPackageProgram;
    if (c.spoil) c.spoil(layout, program);
    const auto target =
        newer_installed_program(layout, "/usr/bin/tavro-desktop", c.running_version);
    EXPECT_EQ(target.has_value(), c.hands_over) << c.name;
    if (target && c.hands_over) {
      EXPECT_EQ(*target, program) << c.name;
    }
  }
}

TEST(InstalledUpdate, NeverHandsOverToItself) {
  TempFolder folder;
  const InstallLayout layout{fs::canonical(folder.path()) / "tavro"};
  ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree())));
  const fs::path program = layout.versions() / "1.2.0" / kPackageProgram;
  // An older build copied into a newer version's folder finds itself in `current`.
  EXPECT_FALSE(newer_installed_program(layout, program, "1.1.1"));
  EXPECT_FALSE(newer_installed_program(layout, layout.program(), "1.1.1"));
}

}  // namespace
}  // namespace tavro::updates
