/*
 * Tests the update path from package to installed version. normalise_package_path decides which
 * entry names are accepted. unpack_update_package turns a package from build_package into a folder
 * tree, or refuses it without leaving the target behind. install_update keeps each version under
 * versions/ and points the current link at the newest one. may_update_executable decides whether a
 * file may be replaced. Each test works in its own TempFolder, so a refusal can be checked by the
 * absence of files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/store_test_app.hpp"
#include "updates/package_builder.hpp"
#include "updates/update_install.hpp"
#include "updates/update_package.hpp"

namespace tavro::updates {
namespace {

namespace fs = std::filesystem;
using testing_support::build_package;
using testing_support::minimal_tree;
using testing_support::PackageEntry;
using testing_support::TempFolder;

// Only a leading "./" and a trailing "/" are dropped. Every other dot segment, doubled or
// backslash separator, absolute path or empty name maps to the empty string, which these cases
// treat as a refusal.
TEST(UpdatePackage, NormalisesOnlyHarmlessPathForms) {
  struct Case {
    const char* raw;
    const char* normal;
  };
  const Case cases[] = {{"bin/tavro-desktop", "bin/tavro-desktop"},
                        {"./bin/tavro-desktop", "bin/tavro-desktop"},
                        {"bin/", "bin"},
                        {"/etc/passwd", ""},
                        {"../x", ""},
                        {"bin/../../x", ""},
                        {"bin/./x", ""},
                        {"bin//x", ""},
                        {"bin\\x", ""},
                        {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(normalise_package_path(c.raw, 1024), c.normal) << c.raw;
  // The second argument is a length bound, so a name one character past 1024 is refused.
  EXPECT_EQ(normalise_package_path(std::string(1025, 'a'), 1024), "");
}

TEST(UpdatePackage, UnpacksFilesAndFoldersWithTheirModes) {
  TempFolder folder;
  const fs::path target = folder.path() / "tree";
  ASSERT_TRUE(unpack_update_package(build_package(minimal_tree()), target));
  EXPECT_EQ(testing_support::read_file(target / "share/readme.txt"), "hallo");
  // Modes are expected to follow the package entries: 0755 for the program and 0644 for the
  // readme.
  EXPECT_EQ(testing_support::file_mode(target / "bin/tavro-desktop"), 0755u);
  EXPECT_EQ(testing_support::file_mode(target / "share/readme.txt"), 0644u);
}

TEST(UpdatePackage, RefusesHostileEntriesAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> extra;
  };
  // Each case adds one entry to an otherwise sound tree: an escaping name, a symbolic or hard
  // link, a device or fifo node, or a second entry for a name already present.
  const std::vector<Case> cases = {
      {"parent path", {{"../escape", "x"}}},
      {"absolute path", {{"/tmp/escape", "x"}}},
      {"symlink", {{"bin/link", "", AE_IFLNK, 0777, "/etc/passwd"}}},
      {"hard link", {{"bin/hard", "", AE_IFREG, 0644, "bin/tavro-desktop", true}}},
      {"device", {{"bin/dev", "", AE_IFCHR, 0644}}},
      {"fifo", {{"bin/fifo", "", AE_IFIFO, 0644}}},
      {"twice", {{"share/readme.txt", "again"}}},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    auto entries = minimal_tree();
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    const fs::path target = folder.path() / "tree";
    std::string reason;
    const Status status = unpack_update_package(build_package(entries), target, {}, &reason);
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().code, "UPDATE_INSTALL_FAILED");
    // Both the target and any escape beside it must be absent, so a refusal leaves nothing written
    // inside or outside the target.
    EXPECT_FALSE(fs::exists(target)) << c.name;
    EXPECT_FALSE(fs::exists(folder.path() / "escape")) << c.name;
    EXPECT_FALSE(reason.empty());
  }
}

TEST(UpdatePackage, RefusesBombsPlainTarsAndTreesWithoutTheProgram) {
  TempFolder folder;
  int n = 0;
  // Returns true only when unpacking failed and its target was not created. Each call gets a fresh
  // name (t0, t1, ...), so leftovers from one case cannot hide those of another.
  const auto refused = [&](const std::vector<std::uint8_t>& package, PackageLimits limits = {}) {
    const fs::path target = folder.path() / ("t" + std::to_string(n++));
    const bool ok = unpack_update_package(package, target, limits).ok();
    return !ok && !fs::exists(target);
  };
  // The same tree without gzip is a plain tar and must be refused.
  EXPECT_TRUE(refused(build_package(minimal_tree(), /*gzip=*/false)));
  EXPECT_TRUE(refused(build_package({{"share/readme.txt", "x"}})));
  EXPECT_TRUE(
      refused(build_package({{"bin/tavro-desktop", "x", AE_IFREG, 0644}})));  // not runnable
  // A bound of 2 entries is below what the minimal tree holds.
  EXPECT_TRUE(refused(build_package(minimal_tree()), {.max_entries = 2}));
  auto big = minimal_tree();
  big.push_back({"share/zeros", std::string(2 * 1024 * 1024, '\0')});
  // Two MiB of zeros against a one MiB bound: zeros pack small, so the bound has to apply to the
  // unpacked size, not the package size.
  EXPECT_TRUE(refused(build_package(big), {.max_unpacked_bytes = 1024 * 1024}));
  std::vector<std::uint8_t> garbage(1000, 0x1f);
  EXPECT_TRUE(refused(garbage));
  auto truncated = build_package(minimal_tree());
  // Halving the bytes cuts the archive off midway.
  truncated.resize(truncated.size() / 2);
  EXPECT_TRUE(refused(truncated));
}

// The headers are judged before the target is even made: a target that cannot be made still
// reports the package's fault, so nothing of a hostile package was written first.
TEST(UpdatePackage, RefusesFromTheHeadersBeforeWriting) {
  TempFolder folder;
  // The parent "missing" never exists, so making the target fails. A reason other than the folder
  // failure therefore proves the headers were judged first.
  const fs::path unreachable = folder.path() / "missing" / "tree";
  struct Case {
    const char* name;
    std::vector<PackageEntry> extra;
    PackageLimits limits;
    const char* reason;
  };
  std::vector<PackageEntry> many;
  // Forty one-byte entries on top of the minimal tree pass the bound of 30 on count alone.
  for (int i = 0; i < 40; ++i) many.push_back({"share/n" + std::to_string(i), "x"});
  const std::vector<Case> cases = {
      {"many tiny entries", many, {.max_entries = 30}, "the package has too many entries"},
      {"declared bytes",
       {{"share/zeros", std::string(2 * 1024 * 1024, '\0')}},
       {.max_unpacked_bytes = 1024 * 1024},
       "the package unpacks too large"},
      {"link last",
       {{"share/z", "", AE_IFLNK, 0777, "/etc/passwd"}},
       {},
       "the package holds a link"},
      {"file as folder", {{"share/readme.txt/x", "y"}}, {}, "a folder entry clashes with a file"},
  };
  for (const auto& c : cases) {
    auto entries = minimal_tree();
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    std::string reason;
    EXPECT_FALSE(unpack_update_package(build_package(entries), unreachable, c.limits, &reason));
    EXPECT_EQ(reason, c.reason) << c.name;
  }
  // A sound package gets as far as making the folder.
  std::string reason;
  EXPECT_FALSE(unpack_update_package(build_package(minimal_tree()), unreachable, {}, &reason));
  EXPECT_EQ(reason, "the unpack folder could not be made");
}

TEST(UpdateInstall, SwapsCurrentAndKeepsTheOldVersionStartable) {
  TempFolder folder;
  const InstallLayout layout{folder.path() / "tavro"};
  // The first install returns the program path reached through current.
  auto first = install_update(layout, "1.1.1", build_package(minimal_tree("old")));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, layout.program());
  EXPECT_EQ(testing_support::read_file(layout.program()), "old");

  ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree("new"))));
  // current is a relative link into versions, so the layout still resolves if its root folder
  // moves.
  EXPECT_EQ(fs::read_symlink(layout.current()), fs::path("versions/1.2.0"));
  EXPECT_EQ(testing_support::read_file(layout.program()), "new");
  EXPECT_EQ(testing_support::read_file(layout.versions() / "1.1.1" / kPackageProgram), "old");

  // A refused package leaves `current` where it was, and no stray folder.
  std::vector<PackageEntry> hostile = minimal_tree("evil");
  hostile.push_back({"../../evil", "x"});
  EXPECT_FALSE(install_update(layout, "1.3.0", build_package(hostile)));
  EXPECT_EQ(fs::read_symlink(layout.current()), fs::path("versions/1.2.0"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(layout.versions())) ++entries;
  // Only 1.1.1 and 1.2.0 remain; the refused 1.3.0 left no folder.
  EXPECT_EQ(entries, 2u);

  // Removing the new version and pointing back brings the old one.
  fs::remove_all(layout.versions() / "1.2.0");
  fs::remove(layout.current());
  // Rolling back only re-points the relative link at the kept version folder.
  fs::create_directory_symlink("versions/1.1.1", layout.current());
  EXPECT_EQ(testing_support::read_file(layout.program()), "old");
}

TEST(UpdateInstall, OnlyAnExecutableOfThisUserMayReplaceItself) {
  TempFolder folder;
  testing_support::write_file(folder.path() / "mine", "x");
  // write_file makes a file owned by the running user, which is accepted. The missing path and the
  // folder are not.
  EXPECT_TRUE(may_update_executable(folder.path() / "mine"));
  EXPECT_FALSE(may_update_executable(folder.path() / "missing"));
  EXPECT_FALSE(may_update_executable(folder.path()));
  // Root may own /bin/sh, so the refusal is only checked for other users.
  if (::getuid() != 0) {
    EXPECT_FALSE(may_update_executable("/bin/sh"));
  }
}

}  // namespace
}  // namespace tavro::updates
