// Drop grants: the first 12 files, folders and paths that lead nowhere skipped by name, links
// under their target, the 120-second pruning, and the event to the window that received the
// drop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/drop_grants.hpp"
#include "windows/file_drop.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class DropFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavro-drop-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string file(const std::string& name) {
    std::ofstream(root_ / name) << "x";
    return (root_ / name).string();
  }
  fs::path root_;
};

TEST_F(DropFolder, GrantsTheFirstTwelveRegularFilesUnderTheirCanonicalPaths) {
  std::vector<std::string> dropped;
  for (int i = 0; i < 15; ++i) dropped.push_back(file("f" + std::to_string(i)));
  app::DropGrants grants;
  const auto now = std::chrono::steady_clock::now();
  const auto granted = record_drop_grants(grants, dropped, now);
  EXPECT_EQ(granted, std::vector<std::string>(dropped.begin(), dropped.begin() + 12));
  EXPECT_EQ(grants.size(), 12u);

  fs::create_directory(root_ / "folder");
  fs::create_symlink(root_ / "f0", root_ / "link");
  const auto mixed =
      record_drop_grants(grants,
                         {(root_ / "folder").string(), (root_ / "folder/../link").string(),
                          (root_ / "missing").string()},
                         now);
  EXPECT_EQ(mixed, std::vector<std::string>{(root_ / "f0").string()});
}

TEST_F(DropFolder, OldGrantsArePrunedAtTheNextDrop) {
  app::DropGrants grants;
  const auto start = std::chrono::steady_clock::now();
  const auto a = file("a");
  const auto b = file("b");
  const auto c = file("c");
  record_drop_grants(grants, {a}, start);
  record_drop_grants(grants, {b}, start + seconds(1));
  record_drop_grants(grants, {c}, start + seconds(120));
  EXPECT_EQ(grants.count(a), 0u);  // 120 s old
  EXPECT_EQ(grants.count(b), 1u);  // 119 s old
  // Dropping again refreshes.
  record_drop_grants(grants, {b}, start + seconds(200));
  EXPECT_EQ(grants.at(b), start + seconds(200));
  // The grant serves read_dropped_files.
  EXPECT_TRUE(files::take_drop_grants(grants, {b}, start + seconds(300)).ok());
}

TEST_F(DropFolder, TheDropReachesTheWindowThatReceivedItEvenWhenEmpty) {
  testing::WindowApp w;
  platform::WindowEvent drop{platform::WindowEventKind::kDragDrop};
  drop.paths = {file("report.pdf"), (root_ / "nothing").string()};
  on_file_drop(w.app(), "workspace", drop);
  platform::WindowEvent empty{platform::WindowEventKind::kDragDrop};
  on_file_drop(w.app(), "workspace", empty);
  on_file_drop(w.app(), "workspace", {platform::WindowEventKind::kDragEnter});
  EXPECT_EQ(w.events("workspace"),
            (std::vector<platform::EmittedEvent>{
                // The file that is not there is named beside the good one.
                {"tavro:file-drop", R"({"paths":[")" + (root_ / "report.pdf").string() +
                                        R"("],"skipped":[{"name":"nothing","reason":"missing"}]})"},
                {"tavro:file-drop", R"({"paths":[]})"},
                {"tavro:drag", R"({"stage":"enter"})"}}));
  EXPECT_EQ((**w.state->drop_grants.lock()).size(), 1u);
  w.state->drop_grants.break_for_test();
  EXPECT_TRUE(record_drop(w.app(), {(root_ / "report.pdf").string()}).granted.empty());
}

TEST_F(DropFolder, TheEventNamesDroppedFoldersAndCountsFilesBeyondTheFirstTwelve) {
  testing::WindowApp w;
  fs::create_directory(root_ / "Skripte");
  platform::WindowEvent drop{platform::WindowEventKind::kDragDrop};
  drop.paths = {(root_ / "Skripte").string()};
  for (int i = 0; i < 13; ++i) drop.paths.push_back(file("f" + std::to_string(i)));
  on_file_drop(w.app(), "workspace", drop);
  std::string paths;
  for (int i = 0; i < 11; ++i) {
    paths +=
        std::string(i == 0 ? "" : ",") + "\"" + (root_ / ("f" + std::to_string(i))).string() + "\"";
  }
  // The folder counts among the first twelve; two files come after them.
  EXPECT_EQ(w.events("workspace"),
            (std::vector<platform::EmittedEvent>{
                {"tavro:file-drop", R"({"paths":[)" + paths +
                                        R"(],"folders":["Skripte"],"beyondLimit":2,)"
                                        R"("leftOut":["f11","f12"]})"}}));
}

TEST_F(DropFolder, PathsThatLeadNowhereOrToNoFileAreNamedWithTheirReason) {
  // A link into a stick that is no longer mounted, a file renamed before the drop, a pipe,
  // and a file in a folder Tavro may not enter.
  fs::create_symlink(root_ / "stick" / "Skript.pdf", root_ / "Skript.pdf");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  fs::create_directory(root_ / "locked");
  file("locked/inside.txt");
  fs::permissions(root_ / "locked", fs::perms::none);
  const auto good = file("gut.md");
  app::DropGrants grants;
  const auto record =
      record_drop(grants,
                  {(root_ / "Skript.pdf").string(), good, (root_ / "alt.docx").string(),
                   (root_ / "pipe").string(), (root_ / "locked" / "inside.txt").string()},
                  std::chrono::steady_clock::now());
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  std::vector<std::string> granted{good};
  std::vector<SkippedPath> skipped{{"Skript.pdf", SkipReason::kMissing},
                                   {"alt.docx", SkipReason::kMissing},
                                   {"pipe", SkipReason::kSpecial}};
  // Only a user without every right is kept out of the locked folder.
  if (::geteuid() != 0) {
    skipped.push_back({"inside.txt", SkipReason::kUnreadable});
  } else {
    granted.push_back((root_ / "locked" / "inside.txt").string());
  }
  EXPECT_EQ(record.granted, granted);
  EXPECT_EQ(record.skipped, skipped);
  EXPECT_EQ(grants.size(), granted.size());

  // A drop of nothing usable still names what it held; names that are not UTF-8 are mended.
  DropRecord alone;
  alone.skipped = {{"Skript.pdf", SkipReason::kMissing},
                   {"pipe", SkipReason::kSpecial},
                   {"x\xff", SkipReason::kUnreadable}};
  EXPECT_EQ(file_drop_event_payload(alone),
            R"({"paths":[],"skipped":[{"name":"Skript.pdf","reason":"missing"},)"
            R"({"name":"pipe","reason":"special"},{"name":"x)"
            "\xEF\xBF\xBD"
            R"(","reason":"unreadable"}]})");
}

TEST(FileDropPayload, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(file_drop_payload({"/tmp/a\xff"
                               "b"}),
            "{\"paths\":[\"/tmp/a\xEF\xBF\xBD"
            "b\"]}");
}

}  // namespace
}  // namespace tavro::windows
