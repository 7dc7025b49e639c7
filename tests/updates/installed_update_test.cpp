/*
 * Tests installing an update into an InstallLayout tree and deciding whether a running program
 * should hand over to the installed one. Most tests build a minimal package in memory, install it
 * as version 1.2.0 into a fresh temporary folder, then change the tree (modes, links, `current`)
 * before asking login_program or newer_installed_program. writable_by_others is tested apart from
 * the disk, on stat values and hand-built system.posix_acl_access bytes from acl_bytes. The last
 * ACL test writes such bytes onto a real installed program and skips cases the running system
 * cannot set up.
 */
#include "updates/installed_update.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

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
  // The root is built from the canonical temporary path, and every expected path below is derived
  // from this same layout.
  const InstallLayout layout{fs::canonical(folder.path()) / "tavro"};
  ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree())));
  const fs::path installed = layout.versions() / "1.2.0" / kPackageProgram;
  // A program inside an installed version folder is replaced by layout.program(), the path through
  // `current`, so a login entry survives later updates.
  EXPECT_EQ(login_program(layout, installed), layout.program());
  // A program outside the install tree is returned unchanged.
  EXPECT_EQ(login_program(layout, "/usr/bin/tavro-desktop"), "/usr/bin/tavro-desktop");
  // With no layout there is no tree to match, so even the installed path stays as given.
  EXPECT_EQ(login_program(std::nullopt, installed), installed);
  // A folder beside the tree whose name only starts like it.
  EXPECT_EQ(login_program(layout, layout.root / "versions-old/bin/x"),
            layout.root / "versions-old/bin/x");
}

TEST(InstalledUpdate, HandsOverOnlyToANewerProgramOfOurOwnTree) {
  // Each case installs a good 1.2.0 tree, lets `spoil` damage it (nullptr leaves it intact), then
  // asks whether a program of `running_version` hands over.
  struct Case {
    const char* name;
    const char* running_version;
    std::function<void(const InstallLayout&, const fs::path& program)> spoil;
    bool hands_over;
  };
  // Only a running version that parses and ranks below 1.2.0 hands over; 1.2.0-beta.1 counts as
  // older than 1.2.0, and "dev" cannot be compared at all.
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
         // The program becomes a relative link to its renamed self, so the target keeps its
         // content and mode; only the link itself must cause the refusal.
         fs::rename(program, program.parent_path() / "real");
         fs::create_symlink("real", program);
       },
       false},
      {"current points outside versions", "1.1.1",
       [](auto& layout, auto&) {
         // The version folder moves out of versions() and `current` is recreated as a relative
         // link, resolved from current's own folder, so it no longer reaches a folder under
         // versions().
         fs::rename(layout.versions() / "1.2.0", layout.root / "1.2.0");
         fs::remove(layout.current());
         fs::create_directory_symlink("1.2.0", layout.current());
       },
       false},
      {"no current", "1.1.1", [](auto& layout, auto&) { fs::remove(layout.current()); }, false},
  };
  // Each case gets its own folder and install, so one case's damage never carries into the next.
  for (const auto& c : cases) {
    TempFolder folder;
    const InstallLayout layout{fs::canonical(folder.path()) / "tavro"};
    ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree())));
    const fs::path program = layout.versions() / "1.2.0" / kPackageProgram;
    if (c.spoil) c.spoil(layout, program);
    const auto target =
        newer_installed_program(layout, "/usr/bin/tavro-desktop", c.running_version);
    EXPECT_EQ(target.has_value(), c.hands_over) << c.name;
    // The path is compared only when a hand-over was both expected and given, so a wrong result is
    // reported once, by the line above.
    if (target && c.hands_over) {
      EXPECT_EQ(*target, program) << c.name;
    }
  }
}

// The access ACL as the system.posix_acl_access attribute holds it.
struct AclEntry {
  // An entry tag, one of the k* constants below.
  std::uint16_t tag;
  // Permission bits of the entry, as in a mode triplet: 7 is rwx, 5 is r-x, 6 is rw-.
  std::uint16_t permissions;
  // The user or group id for named entries; kUndefined for entries that name no one.
  std::uint32_t id;
};
constexpr std::uint16_t kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08,
                        kMask = 0x10, kOther = 0x20;
// The id written for owner, owning-group, mask and other entries.
constexpr std::uint32_t kUndefined = 0xffffffff;
// Encodes a 4-byte header followed by 8 bytes per entry, every field little-endian; the
// three-entry base ACL below is 4 + 3 × 8 = 28 bytes.
std::string acl_bytes(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  // Writes the low `size` bytes of value, least significant first: put(0x0102, 2) pushes 0x02,
  // then 0x01.
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  // The header word every well-formed case uses; the unknown-version case supplies a different
  // header.
  put(2, 4);
  for (const auto& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

TEST(InstalledUpdate, NothingInTheTreeMayBeWritableByAnotherUser) {
  // The checked files are all owned by kMe, so the owner's own write bit never counts against
  // them.
  constexpr uid_t kMe = 1000;
  constexpr gid_t kMyGroup = 1000;  // a group of mine alone
  constexpr gid_t kShared = 100;    // "users": others are in it
  // TreeTrust treats kMe as the owner and a group as private only when the predicate accepts it.
  const TreeTrust trust{kMe, [](gid_t group) { return group == kMyGroup; }};
  // Builds a regular-file stat owned by kMe with the given mode bits and group, with no file
  // behind it.
  auto stat_of = [](mode_t mode, gid_t group) {
    struct stat info {};
    info.st_mode = S_IFREG | mode;
    info.st_uid = kMe;
    info.st_gid = group;
    return info;
  };
  // Owner, owning group and other only; this carries no more than the mode bits do.
  const std::string base_acl = acl_bytes(
      {{kUserObject, 7, kUndefined}, {kGroupObject, 5, kUndefined}, {kOther, 5, kUndefined}});
  struct Case {
    const char* name;
    mode_t mode;
    gid_t group;
    std::string acl;
    bool safe;
  };
  // A named user entry with write (6 or 7) counts only for another user and only when the mask
  // also grants write: mask 5 limits the 7 of user 1001 to r-x.
  const std::vector<Case> cases = {
      {"owner only", 0755, kShared, "", true},
      {"others may write", 0757, kMyGroup, "", false},
      {"group write, the group is mine alone", 0775, kMyGroup, "", true},
      {"group write, shared primary group", 0775, kShared, "", false},
      {"ACL without named entries", 0755, kShared, base_acl, true},
      {"ACL lets another user write", 0775, kMyGroup,
       acl_bytes({{kUserObject, 7, kUndefined},
                  {kUser, 6, 1001},
                  {kGroupObject, 5, kUndefined},
                  {kMask, 7, kUndefined},
                  {kOther, 5, kUndefined}}),
       false},
      {"ACL names me with write", 0775, kMyGroup,
       acl_bytes({{kUserObject, 7, kUndefined},
                  {kUser, 7, kMe},
                  {kGroupObject, 5, kUndefined},
                  {kMask, 7, kUndefined},
                  {kOther, 5, kUndefined}}),
       true},
      {"ACL lets another user write, but the mask does not", 0755, kShared,
       acl_bytes({{kUserObject, 7, kUndefined},
                  {kUser, 7, 1001},
                  {kGroupObject, 5, kUndefined},
                  {kMask, 5, kUndefined},
                  {kOther, 5, kUndefined}}),
       true},
      {"ACL lets a shared group write", 0775, kMyGroup,
       acl_bytes({{kUserObject, 7, kUndefined},
                  {kGroupObject, 5, kUndefined},
                  {kGroup, 7, kShared},
                  {kMask, 7, kUndefined},
                  {kOther, 5, kUndefined}}),
       false},
      {"ACL lets my own group write", 0775, kShared,
       acl_bytes({{kUserObject, 7, kUndefined},
                  {kGroupObject, 5, kUndefined},
                  {kGroup, 7, kMyGroup},
                  {kMask, 7, kUndefined},
                  {kOther, 5, kUndefined}}),
       true},
      {"ACL's owning group is shared and may write", 0775, kShared,
       acl_bytes({{kUserObject, 7, kUndefined},
                  {kGroupObject, 7, kUndefined},
                  {kMask, 7, kUndefined},
                  {kOther, 5, kUndefined}}),
       false},
      {"ACL that cannot be read", 0755, kMyGroup, std::string("\x02\0\0\0\x01", 5), false},
      {"ACL of an unknown version", 0755, kMyGroup, std::string("\x01\0\0\0", 4), false},
  };
  // writable_by_others yields a value when someone else can write, so an empty result is what a
  // passing case expects.
  for (const auto& c : cases) {
    EXPECT_EQ(!writable_by_others(stat_of(c.mode, c.group), c.acl, trust).has_value(), c.safe)
        << c.name;
  }
}

// The same with the system's own files: a shared group's write bit on the program, and an ACL
// entry set on the program itself, each stop the hand-over and say why.
TEST(InstalledUpdate, RefusesATreeAnotherUserCanWriteAndSaysWhy) {
  struct Case {
    const char* name;
    // Returns false when the damage cannot be made on this system, and the case is then skipped.
    std::function<bool(const fs::path& program)> spoil;  // false: not possible here
    bool hands_over;
  };
  // A group id the test treats as one other users belong to.
  constexpr gid_t kNobodyGroup = 65534;
  const std::vector<Case> cases = {
      {"group write, the group is mine alone",
       [](const fs::path& program) { return ::chmod(program.c_str(), 0775) == 0; },
       group_only_mine(::getgid())},
      {"group write, a group of other users",
       [](const fs::path& program) {
         // Changing a file's group to one the user may not be in needs root, so other runs skip
         // this case.
         return ::geteuid() == 0 && ::chown(program.c_str(), ::getuid(), kNobodyGroup) == 0 &&
                ::chmod(program.c_str(), 0775) == 0;
       },
       false},
      {"ACL entry granting another user write",
       [](const fs::path& program) {
         const std::string acl = acl_bytes({{kUserObject, 7, kUndefined},
                                            {kUser, 7, 65534},
                                            {kGroupObject, 5, kUndefined},
                                            {kMask, 7, kUndefined},
                                            {kOther, 5, kUndefined}});
         // setxattr fails where the file system keeps no ACLs, which turns the case into a skip.
         return ::setxattr(program.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) ==
                0;
       },
       false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const InstallLayout layout{fs::canonical(folder.path()) / "tavro"};
    ASSERT_TRUE(install_update(layout, "1.2.0", build_package(minimal_tree())));
    const fs::path program = layout.versions() / "1.2.0" / kPackageProgram;
    if (!c.spoil(program)) {
      // A skipped case is reported but makes no expectation.
      std::cout << "[ skipped ] " << c.name << ": not possible on this system\n";
      continue;
    }
    std::string why;
    // The running version 1.1.1 is older, so only the damage can stop the hand-over.
    const auto target = newer_installed_program(layout, "/usr/bin/tavro-desktop", "1.1.1", &why);
    EXPECT_EQ(target.has_value(), c.hands_over) << c.name;
    // A reason is written exactly when the hand-over is refused.
    EXPECT_EQ(why.empty(), c.hands_over) << c.name << ": " << why;
    if (!c.hands_over) {
      // The reason names the offending program path, so a user can find it.
      EXPECT_NE(why.find(program.string()), std::string::npos) << why;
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
  // The same program reached through `current` must also be recognised as itself.
  EXPECT_FALSE(newer_installed_program(layout, layout.program(), "1.1.1"));
}

}  // namespace
}  // namespace tavro::updates
