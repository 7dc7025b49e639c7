/*
 * Tests the path helpers. last_component and extension_of split off a file name and its extension,
 * and utf8_lossy turns path bytes into well-formed UTF-8 text. canonical_path resolves an existing
 * path and reports why it cannot, and resolve_target resolves a save target that may not exist yet
 * through its folder.
 */
#include "files/file_paths.hpp"

#include <gtest/gtest.h>

#include <string>

#include "store/store_test_app.hpp"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(FilePaths, NameAndExtensionComeFromTheLastComponent) {
  struct Case {
    std::string path;
    std::string name;
    std::optional<std::string> extension;
  };
  // A leading dot starts a hidden name, not an extension; a trailing dot gives an empty extension,
  // which is not the same as none.
  const Case cases[] = {
      {"/a/b/Report.PDF", "Report.PDF", "PDF"},
      {"/a/b.d/notes", "notes", std::nullopt},
      {"/a/.profile", ".profile", std::nullopt},
      {"/a/.config.md", ".config.md", "md"},
      {"/a/archive.tar.gz", "archive.tar.gz", "gz"},
      {"/a/trailing.", "trailing.", ""},
      {"plain.txt", "plain.txt", "txt"},
      {"/a/dir/", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_component(c.path), c.name) << c.path;
    const auto extension = extension_of(last_component(c.path));
    EXPECT_EQ(extension ? std::optional<std::string>(*extension) : std::nullopt, c.extension)
        << c.path;
  }
}

TEST(FilePaths, LossyTextReplacesEachIllFormedPart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Each ill-formed part becomes one U+FFFD (bytes EF BF BD). A lone lead byte before a valid
  // sequence is one part, while each byte of an encoded surrogate and each stray continuation byte
  // is a part of its own.
  const Case cases[] = {
      {"/home/ä/x.pdf", "/home/ä/x.pdf"},
      {"/a\xFF.pdf", "/a\xEF\xBF\xBD.pdf"},
      {"/a\xE2\x82.pdf", "/a\xEF\xBF\xBD.pdf"},  // one cut sequence, one replacement
      {"/\xC3\xC3\xA4", "/\xEF\xBF\xBD\xC3\xA4"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three parts
      {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

TEST(FilePaths, CanonicalFormsResolveLinksAndRefuseZeroBytes) {
  testing_support::TempFolder folder;
  const fs::path real = folder.path() / "real.txt";
  testing_support::write_file(real, "x");
  fs::create_directory(folder.path() / "sub");
  fs::create_symlink(real, folder.path() / "sub" / "link.md");

  EXPECT_EQ(canonical_path((folder.path() / "sub" / ".." / "sub" / "link.md").string()),
            real.string());
  // reason receives the errno of the failure: ENOENT for a missing file, and EINVAL for a path
  // with a zero byte inside.
  int reason = 0;
  EXPECT_FALSE(canonical_path((folder.path() / "missing").string(), &reason));
  EXPECT_EQ(reason, ENOENT);
  EXPECT_FALSE(canonical_path(real.string() + "\0/../real.txt"s, &reason));
  EXPECT_EQ(reason, EINVAL);
  EXPECT_FALSE(canonical_path(""));

  // A save target that does not exist resolves through its folder.
  EXPECT_EQ(*resolve_target(folder.path() / "sub" / ".." / "new.pdf"), folder.path() / "new.pdf");
  // A link at the target resolves to the file it points to.
  EXPECT_EQ(*resolve_target(folder.path() / "sub" / "link.md"), real);
  EXPECT_EQ(resolve_target(folder.path() / "missing" / "new.pdf").error().code, "FILE_IO");
  EXPECT_EQ(resolve_target("relative.pdf").error().code, "FILE_IO");
  EXPECT_EQ(resolve_target(real / "under-a-file.pdf").error().code, "FILE_IO");  // ENOTDIR
}

}  // namespace
}  // namespace tavro::files
