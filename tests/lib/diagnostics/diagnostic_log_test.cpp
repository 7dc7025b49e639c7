/*
 * Tests the diagnostic log: field sanitizing, line formatting, and writing entries into a
 * LogTarget made of a folder, a version and a clock. Each test pins the clock with at(), so
 * timestamps and line lengths are exact and files can be compared byte for byte. Tests that touch
 * files get a fresh TempFolder and check permissions, rotation at 256 KiB into a single older
 * generation, refusal to follow a symlink, unusable folders and whole lines under concurrent
 * writers. The localized failure dialog text and the process-wide log folder slot are checked as
 * well.
 */
#include "lib/diagnostics/diagnostic_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/diagnostics/failure_text.hpp"
#include "lib/diagnostics/log_field.hpp"

namespace tavro::diagnostics {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// With a multi-byte piece such as "ä", the result holds count characters but twice as many bytes;
// the 240-character cut is checked against exactly that.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp rewrites the trailing XXXXXX in the buffer itself and creates the folder, which is
    // why the modifiable data() of a local string is passed.
    std::string pattern = (fs::temp_directory_path() / "tavro-log-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  // Removes the folder together with everything the test left in it.
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

system_clock::time_point at(std::int64_t seconds, std::int64_t nanoseconds = 0) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// Each case shows one rule. The cut falls after 240 characters and appends an ellipsis. C0 and C1
// controls, DEL and double quotes each become one space. U+2028 is kept, and an invalid byte
// becomes U+FFFD.
TEST(SanitizeLogField, CutsAt240CharactersAndBlanksControlsAndQuotes) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {repeat("a", 239), repeat("a", 239)},
      {repeat("a", 240), repeat("a", 240)},
      {repeat("a", 241), repeat("a", 240) + "\u2026"},
      {repeat("ä", 241), repeat("ä", 240) + "\u2026"},  // characters, not bytes
      {"line\nfeed\ttab\rcr", "line feed tab cr"},
      {"next\u0085line \u009f del\x7f", "next line   del "},
      {"say \"hi\"", "say  hi "},
      {"ok \u2028 stays", "ok \u2028 stays"},
      {std::string("bad \xff byte"), "bad \uFFFD byte"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_log_field(c.input), c.expected) << c.input;
}

TEST(DiagnosticLog, LineFormatWithAndWithoutFraction) {
  // The expected line gives the layout: UTC time ending in Z, kind, tavro=version, os, arch, then
  // the details and a newline.
  const auto whole = format_log_line(at(1767600000), "startup", "1.1.1", "error=\"x\"");
  EXPECT_EQ(whole, "2026-01-05T08:00:00Z startup tavro=1.1.1 os=linux arch=x86_64 error=\"x\"\n");
  // 120,000,000 ns prints as .12, so trailing zeros of the fraction are dropped; a whole second
  // prints no fraction at all.
  const auto fraction = format_log_line(at(1767600000, 120'000'000), "panic", "1.1.1", "d");
  EXPECT_EQ(fraction, "2026-01-05T08:00:00.12Z panic tavro=1.1.1 os=linux arch=x86_64 d\n");
}

TEST(DiagnosticLog, WritesPrivateFilesAndRotatesOnceAtTheBoundary) {
  TempFolder temp;
  const fs::path folder = temp.path() / "new" / "logs";
  // Neither "new" nor "logs" exists yet, so the first write must create both levels.
  LogTarget target{folder, "1.1.1", [] { return at(1767600000); }};

  auto written = write_log_entry_to(target, "startup", "error=\"first\"");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (folder / "tavro.log").string());
  // The folder ends up owner-only (0700) and the file owner read/write (0600).
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "tavro.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Fill to 262,100 bytes: a 100-byte entry then exceeds 256 KiB and rotates first.
  fs::resize_file(folder / "tavro.log", 262100);
  std::ofstream(folder / "tavro.log.1") << "older generation";
  // The details length is the line's fixed part subtracted from 100; for example, a fixed part of
  // 60 bytes gives 40 x's, so every entry is exactly 100 bytes.
  const std::string details(100 - format_log_line(at(1767600000), "panic", "1.1.1", "").size(), 'x');
  ASSERT_TRUE(write_log_entry_to(target, "panic", details));
  // Rotation moved the full file over tavro.log.1 and replaced "older generation", so only one
  // older generation is kept.
  EXPECT_EQ(fs::file_size(folder / "tavro.log.1"), 262100u);
  EXPECT_EQ(fs::file_size(folder / "tavro.log"), 100u);

  // Exactly at the limit nothing rotates.
  fs::resize_file(folder / "tavro.log", 262044);
  ASSERT_TRUE(write_log_entry_to(target, "panic", details));
  EXPECT_EQ(fs::file_size(folder / "tavro.log"), 262144u);
}

TEST(DiagnosticLog, EmptyFileIsNeverRotatedAndAHugeLineIsStillWritten) {
  TempFolder temp;
  LogTarget target{temp.path(), "1.1.1", [] { return at(0); }};
  std::ofstream(temp.path() / "tavro.log").close();
  const std::string huge(300000, 'h');
  // A 300,000-byte entry into an empty file is written whole without rotating, so one line may
  // exceed the limit.
  ASSERT_TRUE(write_log_entry_to(target, "panic", huge));
  EXPECT_FALSE(fs::exists(temp.path() / "tavro.log.1"));
  ASSERT_TRUE(write_log_entry_to(target, "panic", "after"));
  // The file holding the huge line is now over the limit, so the next write rotates it and starts
  // a fresh file with only "after".
  EXPECT_TRUE(fs::exists(temp.path() / "tavro.log.1"));
  EXPECT_EQ(read_file(temp.path() / "tavro.log"),
            "1970-01-01T00:00:00Z panic tavro=1.1.1 os=linux arch=x86_64 after\n");
}

TEST(DiagnosticLog, RefusesToFollowAPlantedLinkAndReportsNothing) {
  TempFolder temp;
  const fs::path victim = temp.path() / "victim";
  std::ofstream(victim) << "keep";
  // tavro.log is a symlink to another file; the write must fail and leave that file's contents as
  // they were.
  fs::create_symlink(victim, temp.path() / "tavro.log");
  LogTarget target{temp.path(), "1.1.1", [] { return at(0); }};
  EXPECT_FALSE(write_log_entry_to(target, "startup", "error=\"x\""));
  EXPECT_EQ(read_file(victim), "keep");
}

TEST(DiagnosticLog, UnusableFolderGivesNothing) {
  TempFolder temp;
  std::ofstream(temp.path() / "file") << "x";
  // The path passes through a regular file, so the folder can never be created.
  LogTarget target{temp.path() / "file" / "logs", "1.1.1", [] { return at(0); }};
  EXPECT_FALSE(write_log_entry_to(target, "startup", "error=\"x\""));
  // An empty folder with a null clock also yields no path rather than failing.
  EXPECT_FALSE(write_log_entry_to(LogTarget{{}, "1.1.1", nullptr}, "startup", "x"));
}

// Four writers each add 200 lines of about 560 bytes, well over 256 KiB in total. Rotation happens
// during the run and older lines are gone, so only whole lines and a positive count are checked.
TEST(DiagnosticLog, ConcurrentWritersGiveWholeLines) {
  TempFolder temp;
  LogTarget target{temp.path(), "1.1.1", [] { return at(1767600000); }};
  std::vector<std::thread> writers;
  for (char name : std::string("abcd")) {
    writers.emplace_back([&target, name] {
      for (int i = 0; i < 200; ++i) (void)write_log_entry_to(target, "panic", std::string(500, name));
    });
  }
  for (auto& writer : writers) writer.join();
  std::string all = read_file(temp.path() / "tavro.log.1") + read_file(temp.path() / "tavro.log");
  std::istringstream lines(all);
  std::string line;
  int count = 0;
  const std::string prefix = "2026-01-05T08:00:00Z panic tavro=1.1.1 os=linux arch=x86_64 ";
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), prefix.size() + 500);
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    // Every character after the prefix equals the line's last one, so no line mixes text from two
    // writers.
    EXPECT_EQ(line.find_first_not_of(line.back(), prefix.size()), std::string::npos);
    ++count;
  }
  EXPECT_GT(count, 0);
}

// The first flag chooses between a crash after start and a failed start, the second chooses
// English or German, and the third is the log path or std::nullopt.
TEST(FailureDialogText, BothVariantsInBothLanguages) {
  EXPECT_EQ(failure_dialog_text(true, true, std::string("/home/s/tavro.log")),
            "Tavro ran into an unexpected error and has to close.\n\nPlease start Tavro again.\n\n"
            "A log without document contents is saved here:\n/home/s/tavro.log");
  EXPECT_EQ(failure_dialog_text(true, false, std::nullopt),
            "Tavro ist auf einen unerwarteten Fehler gestoßen und wird beendet.\n\nStarte Tavro "
            "erneut.\n\nDas Protokoll konnte nicht gespeichert werden.");
  EXPECT_EQ(failure_dialog_text(false, true, std::nullopt),
            "Tavro could not start.\n\nPlease start Tavro again.\n\nThe log could not be saved.");
  EXPECT_EQ(failure_dialog_text(false, false, std::string("/p")),
            "Tavro konnte nicht gestartet werden.\n\nStarte Tavro erneut.\n\nEin Protokoll ohne "
            "Dokumentinhalte liegt hier:\n/p");
}

TEST(DiagnosticLog, LogDirSlotIsSetOnce) {
  // The slot is process-wide; this test only relies on the second call not replacing it.
  const bool first = set_log_dir("/tmp/tavro-slot-a");
  const auto held = log_dir();
  EXPECT_FALSE(set_log_dir("/tmp/tavro-slot-b"));
  EXPECT_EQ(log_dir(), held);
  if (first) {
    EXPECT_EQ(held, fs::path("/tmp/tavro-slot-a"));
  }
}

}  // namespace
}  // namespace tavro::diagnostics
