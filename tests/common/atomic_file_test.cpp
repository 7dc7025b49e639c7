/*
 * Exercises the atomic private-file writer and the cleanup of its temporary files. Each test works
 * in its own folder made by mkdtemp, which TearDown removes. The detail overloads take a hook that
 * is called at each AtomicWriteStep and makes that step fail when it returns true, so every step
 * can be failed in turn. Leaks are found by comparing open-descriptor counts before and after a
 * write. Leftovers are found by listing names that start with ".tavro-". UmaskScope puts the
 * process umask back after each loop pass.
 */
#include "tavro/common/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tavro/common/storage_errors.hpp"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using detail::AtomicWriteStep;

// Counts the entries of /proc/self/fd. The iterator's own descriptor is counted on every call, so
// two counts can still be compared to reveal a leak.
std::size_t open_descriptor_count() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_plain(const fs::path& path, std::string_view text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// lstat reports a symbolic link as itself, not its target. The 07777 mask keeps the permission,
// setuid, setgid and sticky bits and drops the file type.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// Any ".tavro-" name counts as a leftover; the real files in the test folders never start that
// way.
std::vector<std::string> temporary_leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with(".tavro-")) names.push_back(name);
  }
  return names;
}

class AtomicFile : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable buffer; on success it
  // holds the new folder's path.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavro-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

// umask is process-wide, so the destructor restores the earlier mask and no test inherits
// another's.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST_F(AtomicFile, CreatesTheFolderChainAndAPrivateFileWhateverTheUmask) {
  // 0277 would strip even the owner's write bit and 0 strips nothing, yet the file must be 0600
  // under every mask, so its mode cannot come from the umask.
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    UmaskScope umask(mask);
    // A separate chain per mask makes sure the folders are newly created under that mask.
    const auto folder = root_ / ("mask" + std::to_string(mask)) / "a" / "b";
    const auto target = folder / "workspace.enc";
    ASSERT_TRUE(write_private_file_atomic(target, as_byte_view("neuer Inhalt")).ok()) << mask;
    EXPECT_EQ(read_file(target), "neuer Inhalt");
    EXPECT_EQ(mode_of(target), 0600u) << "umask " << mask;
    // With umask 022 the new folders come out 0755, that is 0777 without group and other write.
    if (mask == 022) {
      EXPECT_EQ(mode_of(folder), 0755u);
    }
  }
}

TEST_F(AtomicFile, ReplacesAnOpenFileWithAPrivateOneAndWritesEmptyContent) {
  const auto target = root_ / "export.md";
  // The old file is 0644; the replacement is 0600, so the old mode is not carried over.
  write_plain(target, "alter Inhalt", 0644);
  ASSERT_TRUE(write_private_file_atomic(target, as_byte_view("# Neu\n")).ok());
  EXPECT_EQ(read_file(target), "# Neu\n");
  EXPECT_EQ(mode_of(target), 0600u);

  // An empty view still replaces the file, leaving it empty rather than failing.
  ASSERT_TRUE(write_private_file_atomic(target, {}).ok());
  EXPECT_EQ(read_file(target), "");
  EXPECT_TRUE(temporary_leftovers(root_).empty());
}

TEST_F(AtomicFile, ASymbolicLinkTargetIsReplacedNotFollowed) {
  const auto elsewhere = root_ / "elsewhere.txt";
  write_plain(elsewhere, "bleibt", 0644);
  const auto target = root_ / "link.txt";
  // The target path is a link; the write must replace the link itself and leave its target's
  // "bleibt" untouched.
  fs::create_symlink(elsewhere, target);
  ASSERT_TRUE(write_private_file_atomic(target, as_byte_view("neu")).ok());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "neu");
  EXPECT_EQ(read_file(elsewhere), "bleibt");
}

TEST_F(AtomicFile, FailureAtEachStepKeepsTheOldFileAndLeavesNothingBehind) {
  struct Case {
    AtomicWriteStep step;
    const char* name;
    bool target_replaced;  // the step comes after the rename
  };
  // Rows follow the writer's step order. The last two fail after the rename, so the new content is
  // already in place even though the call reports an error.
  const Case cases[] = {
      {AtomicWriteStep::kCreateFolders, "create folders", false},
      {AtomicWriteStep::kCreateTemporary, "create temporary", false},
      {AtomicWriteStep::kWrite, "write", false},
      {AtomicWriteStep::kFlushFile, "flush file", false},
      {AtomicWriteStep::kCloseFile, "close file", false},
      {AtomicWriteStep::kRename, "rename", false},
      {AtomicWriteStep::kOpenFolder, "open folder", true},
      {AtomicWriteStep::kFlushFolder, "flush folder", true},
  };
  for (const auto& c : cases) {
    const auto target = root_ / "workspace.enc";
    // Rewritten each pass, because the post-rename rows leave the new content behind.
    write_plain(target, "alter Stand", 0600);
    // Taken after write_plain, whose stream is already closed, so only the writer's own
    // descriptors can change the count.
    const auto descriptors = open_descriptor_count();
    bool reached = false;
    auto result = detail::write_private_file_atomic(target, as_byte_view("neuer Stand"),
                                                    [&](AtomicWriteStep step) {
                                                      // reached shows the writer actually got to the
                                                      // chosen step. A skipped step is reported on its own
                                                      // instead of passing unnoticed.
                                                      reached = reached || step == c.step;
                                                      return step == c.step;
                                                    });
    ASSERT_TRUE(reached) << c.name;
    ASSERT_FALSE(result.ok()) << c.name;
    // Whichever step fails, the caller sees the same file_io_error.
    EXPECT_EQ(result.error(), file_io_error()) << c.name;
    EXPECT_EQ(read_file(target), c.target_replaced ? "neuer Stand" : "alter Stand") << c.name;
    EXPECT_TRUE(temporary_leftovers(root_).empty()) << c.name;
    EXPECT_EQ(open_descriptor_count(), descriptors) << c.name << ": descriptor leaked";
  }
}

// Content handed out in pieces is written whole; a producer that fails after some pieces fails
// the write with its own error and leaves the old file and nothing else.
TEST_F(AtomicFile, ContentInPiecesIsWrittenWholeOrNotAtAll) {
  const auto target = root_ / "workspace.enc";
  write_plain(target, "alter Stand", 0600);
  // The producer hands three pieces to the sink and returns the first failing status it gets; the
  // file ends up as their concatenation.
  ASSERT_TRUE(write_private_file_atomic_from(target, [](const ByteSink& sink) -> Status {
                for (std::string_view piece : {"neuer", " ", "Stand"}) {
                  if (auto sent = sink(as_byte_view(piece)); !sent) return sent;
                }
                return Ok{};
              }).ok());
  EXPECT_EQ(read_file(target), "neuer Stand");

  // The producer's own error comes back unchanged rather than as file_io_error. The half-written
  // "halb" never reaches the target.
  auto failed = write_private_file_atomic_from(target, [](const ByteSink& sink) -> Status {
    if (auto sent = sink(as_byte_view("halb")); !sent) return sent;
    return store_encrypt_error();
  });
  EXPECT_EQ(failed.error(), store_encrypt_error());
  EXPECT_EQ(read_file(target), "neuer Stand");
  EXPECT_TRUE(temporary_leftovers(root_).empty());

  // A refused write of a piece is the write's failure.
  auto refused = detail::write_private_file_atomic_from(
      target, [](const ByteSink& sink) { return sink(as_byte_view("x")); },
      [](AtomicWriteStep step) { return step == AtomicWriteStep::kWrite; });
  // When the hook fails kWrite, the sink call itself fails; that failure is returned as
  // file_io_error and the old content stays.
  EXPECT_EQ(refused.error(), file_io_error());
  EXPECT_EQ(read_file(target), "neuer Stand");
}

TEST_F(AtomicFile, DescriptorsAreCloseOnExec) {
  // Programs the application starts (the capture helper) must not inherit them.
  auto close_on_exec_of = [](std::string_view link_contains) -> int {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const auto link = fs::read_symlink(entry.path(), error).string();
      // Links that cannot be read are skipped instead of ending the search.
      if (!error && link.find(link_contains) != std::string::npos) {
        // The entry's file name is the descriptor number.
        const int fd = std::stoi(entry.path().filename().string());
        return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? 1 : 0;
      }
    }
    return -1;
  };
  int file_flag = -1;
  int folder_flag = -1;
  const auto folder = root_ / "cloexec-folder";
  auto result = detail::write_private_file_atomic(
      folder / "a.txt", as_byte_view("x"), [&](AtomicWriteStep step) {
        // At kFlushFile the temporary ".tavro-" file is open, and at kFlushFolder the folder is
        // open; the hook returns false so the write still completes.
        if (step == AtomicWriteStep::kFlushFile) file_flag = close_on_exec_of("/.tavro-");
        if (step == AtomicWriteStep::kFlushFolder)
          folder_flag = close_on_exec_of("/cloexec-folder");
        return false;
      });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(file_flag, 1);
  EXPECT_EQ(folder_flag, 1);
}

TEST_F(AtomicFile, RealFileSystemRefusalsAreFileIoAndLeaveNothingBehind) {
  // A folder in the target's place cannot be replaced by a file.
  const auto folder_target = root_ / "workspace.enc";
  // A folder that has content cannot be renamed over, so the write fails and the temporary file
  // must be removed.
  fs::create_directories(folder_target / "inside");
  auto over_folder = write_private_file_atomic(folder_target, as_byte_view("x"));
  ASSERT_FALSE(over_folder.ok());
  EXPECT_EQ(over_folder.error(), file_io_error());
  EXPECT_TRUE(fs::is_directory(folder_target / "inside"));
  EXPECT_TRUE(temporary_leftovers(root_).empty());

  // A file where a parent folder should be.
  write_plain(root_ / "plain", "Datei", 0600);
  // A regular file where a parent folder should be makes the write fail, and that file keeps its
  // content.
  auto under_file = write_private_file_atomic(root_ / "plain" / "child.txt", as_byte_view("x"));
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(read_file(root_ / "plain"), "Datei");

  // No parent folder at all.
  for (const char* target : {"bare-name.txt", "", "/"}) {
    auto result = write_private_file_atomic(target, as_byte_view("x"));
    ASSERT_FALSE(result.ok()) << "'" << target << "'";
    EXPECT_EQ(result.error(), file_io_error());
  }
}

// What a crash in the middle of a write leaves goes at the next start; nothing else does, and
// no link is followed.
TEST_F(AtomicFile, LeftoverTemporaryFilesOfOursAreRemovedAndNothingElse) {
  // The exact lower-case form of a temporary name; the kept names below differ from it in one
  // detail each.
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  write_plain(elsewhere / "notes.txt", "keep", 0600);
  const fs::path folder = root_ / "data";
  fs::create_directories(folder);

  // Two real leftovers, one with content and one empty and read-only (0400); both must go.
  write_plain(folder / (".tavro-" + uuid + ".tmp"), "half a workspace", 0600);
  write_plain(folder / ".tavro-6ba7b810-9dad-41d1-80b4-00c04fd430c8.tmp", "", 0400);
  // Kept: an ordinary file, an extra suffix, upper-case hex, a last group one digit short, a '+'
  // separator, and no leading dot.
  const std::vector<std::string> kept = {
      "workspace.enc",
      ".tavro-" + uuid + ".tmp.bak",
      ".tavro-0F8FAD5B-D9CB-469F-A165-70867728950E.tmp",  // not how we name them
      ".tavro-0f8fad5b-d9cb-469f-a165-70867728950.tmp",
      ".tavro-0f8fad5b+d9cb-469f-a165-70867728950e.tmp",
      "tavro-" + uuid + ".tmp",
  };
  for (const auto& name : kept) write_plain(folder / name, "keep", 0600);
  // A link with a matching name is neither removed nor followed, so its target keeps "keep".
  const std::string link = ".tavro-11111111-2222-4333-8444-555555555555.tmp";
  fs::create_symlink(elsewhere / "notes.txt", folder / link);
  // A folder with a matching name is kept along with its content.
  const std::string subfolder = ".tavro-aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee.tmp";
  fs::create_directories(folder / subfolder / "inside");
  const std::string foreign = ".tavro-99999999-8888-4777-8666-555555555555.tmp";
  write_plain(folder / foreign, "another user's", 0644);
  // Only root can give the file another owner. As root that file is kept; otherwise it belongs to
  // the test user and counts as a leftover.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown((folder / foreign).c_str(), 65534, 65534), 0);
  }

  // The return value counts removed files: the two real leftovers, plus the third file unless it
  // was given another owner.
  EXPECT_EQ(remove_leftover_temporary_files(folder), as_root ? 2u : 3u);
  for (const auto& name : kept) EXPECT_EQ(read_file(folder / name), "keep") << name;
  EXPECT_TRUE(fs::is_symlink(folder / link));
  EXPECT_EQ(read_file(elsewhere / "notes.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(folder / subfolder / "inside"));
  EXPECT_EQ(fs::exists(folder / foreign), as_root);
  EXPECT_FALSE(fs::exists(folder / (".tavro-" + uuid + ".tmp")));

  // A folder that does not exist gives zero removals rather than an error.
  EXPECT_EQ(remove_leftover_temporary_files(root_ / "missing"), 0u);
}

}  // namespace
}  // namespace tavro
