/*
 * Decides whether a started program should hand over to a newer version in the install tree, and
 * carries out the hand-over. newer_installed_program resolves the root and the current link and
 * compares the version folder's name with the running version. It then walks every path level from
 * the root down to the program through unsafe_level, which lstats each level and reads its access
 * ACL so writable_by_others can judge it against a TreeTrust. group_only_mine feeds that judgement
 * from the account database. login_program picks the path a login entry should name, and
 * exec_program_with replaces the process once a program is chosen.
 */
#include "updates/installed_update.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "tavro/common/update/release_manifest.hpp"

namespace tavro::updates {
namespace {

namespace fs = std::filesystem;

// True only when path lies strictly below folder, compared by text without touching the disk. For
// /r/versions/1/bin against /r/versions the relative path is 1/bin. The folder itself gives "."
// and a sibling starts with "..", and both are rejected. Both paths must be resolved the same way,
// since no link is followed here.
bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Tag and permission values of the Linux binary POSIX ACL attribute: named-user, owning-group,
// named-group and mask entries, the write bit, and the header version.
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;
constexpr std::uint32_t kAclVersion = 2;

// Reads `size` bytes starting at `at` as an unsigned little-endian number, the way the ACL
// attribute stores its fields; bytes 02 00 give 2. The caller must keep at + size within bytes.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The access ACL of `path` as stored (version, then 8-byte entries); empty when it has none.
std::optional<std::string> access_acl(const fs::path& path) {
  // First asks for the size, then reads into a buffer of that size. The loop repeats only when the
  // attribute grew between the two calls. A file without the attribute, or a file system without
  // ACL support, counts as having no ACL (an empty string). Any other error gives nullopt, which
  // the caller reports as unreadable. The l-variant reads the entry itself and never follows a
  // link.
  constexpr const char* kName = "system.posix_acl_access";
  for (;;) {
    const ssize_t size = ::lgetxattr(path.c_str(), kName, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return std::string();
      return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), kName, bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew in between
  }
}

// Owned by this user and writable by no one else; a link is never followed here.
std::optional<std::string> unsafe_level(const fs::path& path, bool folder, const TreeTrust& trust) {
  // lstat means a link at this level fails the kind test instead of being followed. The level must
  // be a folder (or a regular file for the last level), owned by trust.user, with a readable ACL
  // that writable_by_others accepts. Each reason starts with the path, so the caller can pass it
  // on unchanged.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return path.string() + " cannot be examined";
  const bool kind = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
  if (!kind) return path.string() + (folder ? " is not a folder" : " is not a regular file");
  if (info.st_uid != trust.user) return path.string() + " belongs to another user";
  const auto acl = access_acl(path);
  if (!acl) return path.string() + ": its access list cannot be read";
  if (auto why = writable_by_others(info, *acl, trust)) return path.string() + ": " + *why;
  return std::nullopt;
}

}  // namespace

// Looks the group up with getgrgid_r, doubling the buffer from 16 KiB while it reports ERANGE, up
// to 16 MiB. A group that is not found, or a lookup that keeps failing, counts as shared.
bool group_only_mine(gid_t group) {
  const uid_t user = ::getuid();
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  while (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 24)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return false;  // unknown: assume shared
  // Every listed member must resolve to an account with this user's uid. A member that cannot be
  // resolved with the 16 KiB buffer also makes the group count as shared.
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
    std::vector<char> account(16384);
    struct passwd who {};
    struct passwd* known = nullptr;
    if (::getpwnam_r(*member, &who, account.data(), account.size(), &known) != 0 ||
        known == nullptr || known->pw_uid != user) {
      return false;
    }
  }
  // Accounts whose primary group it is.
  bool alone = true;
  ::setpwent();
  // Member lists leave out accounts whose primary group this is, so the whole account database is
  // scanned as well. The first other uid with this primary gid ends the scan.
  while (struct passwd* account = ::getpwent()) {
    if (account->pw_gid == group && account->pw_uid != user) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

std::optional<std::string> writable_by_others(const struct stat& info, std::string_view acl,
                                              const TreeTrust& trust) {
  // A world write bit fails at once, with or without an ACL.
  if ((info.st_mode & S_IWOTH) != 0) return "others may write";
  // Without a group_only_mine function, every group counts as shared.
  auto only_mine = [&trust](gid_t group) {
    return trust.group_only_mine && trust.group_only_mine(group);
  };
  // With no ACL, only the mode's group write bit can let others in. It is excused only for a group
  // that is the user's alone.
  if (acl.empty()) {
    if ((info.st_mode & S_IWGRP) != 0 && !only_mine(info.st_gid)) {
      return "its group is shared and may write";
    }
    return std::nullopt;
  }
  // The attribute is a 4-byte version header followed by 8-byte entries, so 28 bytes is a header
  // and three entries. Any other length or version is treated as granting write.
  if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || little_endian(acl, 0, 4) != kAclVersion) {
    return "its access list cannot be read";
  }
  // With an ACL, the group bits of the mode are the mask; named entries pass through it.
  std::uint16_t mask = 0x07;
  // First pass: find the mask entry. Without one, 0x07 lets every permission through, so entries
  // are judged by their own bits.
  for (std::size_t at = 4; at < acl.size(); at += 8) {
    if (little_endian(acl, at, 2) == kAclMask)
      mask = static_cast<std::uint16_t>(little_endian(acl, at + 2, 2));
  }
  // Second pass: an entry counts only when its write bit survives the mask. Owner and other
  // entries are not tested here, because the owner is already trust.user and the other bits are
  // the mode's S_IWOTH checked above.
  for (std::size_t at = 4; at < acl.size(); at += 8) {
    const auto tag = static_cast<std::uint16_t>(little_endian(acl, at, 2));
    const auto permissions = static_cast<std::uint16_t>(little_endian(acl, at + 2, 2));
    const std::uint32_t id = little_endian(acl, at + 4, 4);
    if ((permissions & mask & kAclWrite) == 0) continue;
    if (tag == kAclUser && id != trust.user) return "its access list lets another user write";
    if (tag == kAclGroup && !only_mine(static_cast<gid_t>(id))) {
      return "its access list lets a shared group write";
    }
    // The owning-group entry is limited by the mask too: group rw- with mask r-- grants no write.
    if (tag == kAclGroupObject && !only_mine(info.st_gid)) {
      return "its group is shared and may write";
    }
  }
  return std::nullopt;
}

// Falls back to the running path in three cases: there is no layout, the versions folder cannot be
// resolved (for example before any install), or the program lies outside it. Otherwise it returns
// the layout's program path.
fs::path login_program(const std::optional<InstallLayout>& layout, const fs::path& running) {
  if (!layout) return running;
  std::error_code error;
  const fs::path versions = fs::canonical(layout->versions(), error);
  if (error || !inside(running, versions)) return running;
  return layout->program();
}

std::optional<fs::path> newer_installed_program(const InstallLayout& layout,
                                                const fs::path& running,
                                                std::string_view running_version, std::string* why,
                                                const TreeTrust& trust) {
  // Root and current are resolved first. The current link must end in a folder directly inside
  // root/versions; a link pointing anywhere else is ignored, and no reason is given.
  std::error_code error;
  const fs::path root = fs::canonical(layout.root, error);
  if (error) return std::nullopt;
  const fs::path version_folder = fs::canonical(layout.current(), error);
  if (error || version_folder.parent_path() != root / "versions") return std::nullopt;

  // The version is read from the folder's name. If either side cannot be parsed, or the installed
  // version is not strictly newer, nothing is returned and why is left untouched; for example,
  // folder 1.4.0 against running 1.4.0.
  const auto installed = update::parse_release_version(version_folder.filename().string());
  const auto own = update::parse_release_version(running_version);
  if (!installed || !own || update::compare_release_versions(*installed, *own) <= 0) {
    return std::nullopt;
  }

  // Every level from the root to the program, none of them a link.
  auto refuse = [why](std::string reason) -> std::optional<fs::path> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // The walk uses the unresolved names under the resolved root, so each level is examined again
  // with lstat and a link anywhere below the root is refused. Every level but the last must be a
  // folder, and the last must be a regular file.
  fs::path level = root;
  if (auto unsafe = unsafe_level(level, true, trust)) return refuse(*unsafe);
  const fs::path inner = fs::path("versions") / version_folder.filename() / kPackageProgram;
  for (auto part = inner.begin(); part != inner.end(); ++part) {
    level /= *part;
    const bool last = std::next(part) == inner.end();
    if (auto unsafe = unsafe_level(level, !last, trust)) return refuse(*unsafe);
  }
  // The program must be executable for the real user; this is checked after the ownership walk.
  if (::access(level.c_str(), X_OK) != 0) return refuse(level.string() + " is not runnable");
  // A program that is the running one, by file identity or by equal path, never hands over to
  // itself. This case returns nothing without a reason.
  if (fs::equivalent(level, running, error) || level == running) return std::nullopt;
  return level;
}

// Reads the process's /proc link, so it only works where /proc is mounted. An unreadable link
// gives an empty path, which callers treat as unknown.
fs::path running_executable_path() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

// argv[0] becomes the program's own path and arguments[0] is dropped. Null entries in the rest are
// skipped rather than ending the list. The path string and the pointers stay alive in this frame
// while execv uses them.
void exec_program_with(const fs::path& program, std::span<const char* const> arguments) {
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != nullptr) argv.push_back(const_cast<char*>(arguments[i]));
  }
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
}

}  // namespace tavro::updates
