/*
 * Tests read_context_file, which reads one file the user picked, refuses it by extension, content,
 * size, file kind, existence or access, and otherwise returns its name, exact bytes and a sealed
 * origin token. Each test writes real files into a TempFolder and calls the reader with a path,
 * kKey and a language flag. Refusals are checked through their code, their reason and the bare
 * file name they carry. Tokens are opened again with open_origin_token to see where a file was
 * recorded, and write_imported_files is checked for the JSON reply it builds from accepted files.
 */
#include "files/context_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "store/sha256.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/base64.hpp"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::TempFolder;
using testing_support::write_file;

// One fixed key is passed to every read and every open_origin_token call, so a token sealed by a
// read can be opened later in the same test.
const SecretBytes kKey(32, 0x5A);

// Only the code, for checks where the reason does not matter; success reads as "OK".
std::string code_of(const Result<ImportedFile>& result) {
  return result.ok() ? "OK" : std::string(result.error().code);
}

// The code, then "/" and the reason when the refusal gives one.
std::string outcome_of(const Result<ImportedFile>& result) {
  // Code "UNSUPPORTED_FILE" with reason "content" gives "UNSUPPORTED_FILE/content"; an empty
  // reason gives the bare code, so "FILE_IO" and "FILE_IO/missing" stay distinct.
  if (result.ok()) return "OK";
  const auto& error = result.error();
  return error.reason.empty() ? std::string(error.code)
                              : std::string(error.code) + "/" + std::string(error.reason);
}

TEST(ContextFile, TypeIsProvenByTheFirstBytesAndProgramsAreRefused) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::string content;
    std::string code;
  };
  // The s suffix makes std::string literals, which keep embedded zero bytes; a plain literal
  // converted to std::string would stop at the first "\0", as in the RIFF and UTF-16 cases.
  const std::string png = "\x89PNG\r\n\x1A\n"s;
  const std::string kOle = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
  // The table pins down the order of checks. Extensions match in any case (Report.PDF,
  // secret.XLSX). Signatures are checked by length, so "%PDF" and a seven-byte png fail. An empty
  // file gives FILE_SIZE/empty whatever its extension. tool.exe is refused for its extension
  // before its program bytes are looked at. The encrypted OLE stream counts as "encrypted" only
  // under Office extensions; under .pdf it is just wrong content.
  const Case cases[] = {
      {"Report.PDF", "%PDF-1.7 ...", "OK"},
      {"report.pdf", "PK\x03\x04 zip", "UNSUPPORTED_FILE/content"},
      {"short.pdf", "%PDF", "UNSUPPORTED_FILE/content"},
      {"image.png", png + "IHDR", "OK"},
      {"image.png", png.substr(0, 7), "UNSUPPORTED_FILE/content"},
      {"photo.JPG", "\xFF\xD8\xFF\xE0", "OK"},
      {"photo.jpeg", "\xFF\xD8\xFE", "UNSUPPORTED_FILE/content"},
      {"pic.webp", "RIFF\x10\0\0\0WEBPVP8 "s, "OK"},
      {"pic.webp", "RIFF\x10\0\0\0WAVE"s, "UNSUPPORTED_FILE/content"},
      {"pic.webp", "RIFF\x10\0\0\0WEB"s, "UNSUPPORTED_FILE/content"},
      {"sheet.xlsx", "PK\x03\x04", "OK"},
      {"letter.docx", "%PDF-", "UNSUPPORTED_FILE/content"},
      {"notes.md", "# Überschrift\n", "OK"},
      {"table.csv", "a;b\n1;2\n", "OK"},
      {"one.txt", "M", "OK"},  // too short for the program check
      {"table.csv", "MZ,b\n", "UNSUPPORTED_FILE/program"},
      {"elf.txt",
       "\x7F"
       "ELF",
       "UNSUPPORTED_FILE/program"},
      {"zero.txt", "a\0b"s, "UNSUPPORTED_FILE/binary"},
      {"latin1.txt",
       "Gr\xFC\xDF"
       "e",
       "UNSUPPORTED_FILE/encoding"},
      // UTF-16 only after its byte-order mark, with paired surrogates and no zero unit.
      {"le.txt", "\xFF\xFEG\0r\0\xFC\0\xDF\0e\0"s, "OK"},
      {"be.md", "\xFE\xFF\0#\0 \xD8\x3D\xDE\x00"s, "OK"},
      {"pair.csv", "\xFF\xFE\x3D\xD8\x00\xDE"s, "OK"},
      {"nobom.txt", "G\0r\0"s, "UNSUPPORTED_FILE/binary"},
      {"odd.txt", "\xFF\xFEG\0r"s, "UNSUPPORTED_FILE/binary"},
      {"lonehigh.txt",
       "\xFF\xFE\x3D\xD8"
       "a\0"s,
       "UNSUPPORTED_FILE/binary"},
      {"endhigh.txt",
       "\xFF\xFE"
       "a\0\x3D\xD8"s,
       "UNSUPPORTED_FILE/binary"},
      {"lonelow.txt", "\xFE\xFF\xDE\x00"s, "UNSUPPORTED_FILE/binary"},
      {"zero16.txt",
       "\xFF\xFE"
       "a\0\0\0b\0"s,
       "UNSUPPORTED_FILE/binary"},
      {"utf32.txt",
       "\xFF\xFE\0\0"
       "a\0\0\0"s,
       "UNSUPPORTED_FILE/binary"},
      {"notes", "plain text", "UNSUPPORTED_FILE/extension"},
      {".md", "hidden", "UNSUPPORTED_FILE/extension"},
      {"notes.", "text", "UNSUPPORTED_FILE/extension"},
      {"tool.exe", "MZ\x90\0"s, "UNSUPPORTED_FILE/extension"},
      {"page.html", "<html>", "UNSUPPORTED_FILE/extension"},
      {"empty.txt", "", "FILE_SIZE/empty"},
      {"empty.pdf", "", "FILE_SIZE/empty"},
      // A picture is taken by its content whatever picture extension it carries.
      {"photo.jpg", png + "IHDR", "OK"},
      {"scan.webp", "\xFF\xD8\xFF\xE0", "OK"},
      {"chart.png", "RIFF\x10\0\0\0WEBPVP8 "s, "OK"},
      {"photo.jpg", "%PDF-1.7", "UNSUPPORTED_FILE/content"},
      // A password-protected Office file is an OLE package with an encrypted stream.
      {"secret.docx", kOle + "..E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0"s,
       "UNSUPPORTED_FILE/encrypted"},
      {"secret.XLSX", kOle + "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0"s,
       "UNSUPPORTED_FILE/encrypted"},
      {"old.docx", kOle + "WordDocument", "UNSUPPORTED_FILE/content"},
      {"secret.pdf", kOle + "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0"s,
       "UNSUPPORTED_FILE/content"},
      {"excel.csv",
       "Stra\xDF"
       "e;Gr\xF6\xDF"
       "e\n1;2\n",
       "UNSUPPORTED_FILE/encoding"},
  };
  // All cases share one folder; a name that repeats is written again with its new content before
  // that read.
  for (const auto& c : cases) {
    const fs::path path = folder.path() / c.name;
    write_file(path, c.content);
    const auto result = read_context_file(path.string(), kKey, true);
    EXPECT_EQ(outcome_of(result), c.code) << c.name;
    // Every refusal names the file it is about.
    if (!result.ok()) {
      // The file field holds only the name, never the folder it sits in.
      EXPECT_EQ(result.error().file, c.name) << c.name;
    }
  }
}

// 26'214'400 is 25 × 1024 × 1024: that size is accepted with every byte returned, and resize_file
// adding one byte makes it a FILE_SIZE refusal.
TEST(ContextFile, SizeWindowIsOneByteTo25MiB) {
  TempFolder folder;
  const fs::path path = folder.path() / "big.txt";
  write_file(path, std::string(26'214'400, 'a'));
  auto at_limit = read_context_file(path.string(), kKey, true);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().code;
  EXPECT_EQ(at_limit->bytes.size(), 26'214'400u);

  fs::resize_file(path, 26'214'401);
  EXPECT_EQ(code_of(read_context_file(path.string(), kKey, true)), "FILE_SIZE");
}

// A directory, a named pipe and /dev/null are all refused as FILE_SIZE, even the directory named
// like a text file.
TEST(ContextFile, OnlyRegularFilesThatExistAreRead) {
  TempFolder folder;
  fs::create_directory(folder.path() / "folder.txt");
  // The pipe must exist for the next check to mean anything, so a failed mkfifo stops the test.
  ASSERT_EQ(::mkfifo((folder.path() / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(code_of(read_context_file((folder.path() / "folder.txt").string(), kKey, true)),
            "FILE_SIZE");
  // A named pipe is refused at once instead of waiting for a writer.
  EXPECT_EQ(code_of(read_context_file((folder.path() / "pipe.txt").string(), kKey, true)),
            "FILE_SIZE");
  EXPECT_EQ(code_of(read_context_file("/dev/null", kKey, true)), "FILE_SIZE");
  // A file that is no longer there, or a link that leads nowhere, is said to be missing.
  fs::create_symlink(folder.path() / "unplugged" / "stick.pdf", folder.path() / "link.pdf");
  // "missing.txt/inside.txt" runs through a component that does not exist; like the dangling link,
  // it is reported as missing, and only its last component is named.
  for (const auto* name : {"missing.txt", "link.pdf", "missing.txt/inside.txt"}) {
    const auto missing = read_context_file((folder.path() / name).string(), kKey, true);
    EXPECT_EQ(outcome_of(missing), "FILE_IO/missing") << name;
    if (!missing.ok()) {
      EXPECT_EQ(missing.error().file, fs::path(name).filename().string());
    }
  }
  // An empty path still yields a FILE_IO refusal; its reason is not checked here.
  EXPECT_EQ(code_of(read_context_file("", kKey, true)), "FILE_IO");

  write_file(folder.path() / "secret.txt", "text");
  fs::permissions(folder.path() / "secret.txt", fs::perms::none);
  fs::create_directory(folder.path() / "locked");
  write_file(folder.path() / "locked" / "inside.txt", "text");
  fs::permissions(folder.path() / "locked", fs::perms::none);
  // A process with effective uid 0 ignores permission bits and could read both files, so these
  // checks only run for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(outcome_of(read_context_file((folder.path() / "secret.txt").string(), kKey, true)),
              "FILE_IO");
    // A folder without access is no reason to call the file gone.
    EXPECT_EQ(outcome_of(read_context_file((folder.path() / "locked" / "inside.txt").string(), kKey,
                                           true)),
              "FILE_IO");
  }
  // Without this the locked folder's content stays unreachable after the test.
  fs::permissions(folder.path() / "locked", fs::perms::owner_all);
}

// The link decides the name and the type through its .md extension, while the token records the
// canonical target, its length ("Inhalt" is 6 bytes) and its SHA-256.
TEST(ContextFile, LinkIsTypedAndNamedAsGivenButRecordedWhereItPoints) {
  TempFolder folder;
  const fs::path target = folder.path() / "y.txt";
  write_file(target, "Inhalt");
  fs::create_symlink(target, folder.path() / "notes.md");

  auto imported = read_context_file((folder.path() / "notes.md").string(), kKey, false);
  ASSERT_TRUE(imported.ok()) << imported.error().code;
  EXPECT_EQ(imported->name, "notes.md");
  auto origin = open_origin_token(*imported->origin_token, kKey);
  ASSERT_TRUE(origin.ok());
  EXPECT_EQ(origin->canonical_path, target.string());
  EXPECT_EQ(origin->byte_length, 6u);
  EXPECT_EQ(origin->sha256, store::sha256(as_byte_view("Inhalt")));

  // A link named like a program's document is still checked by its content.
  fs::create_symlink(target, folder.path() / "fake.pdf");
  // fake.pdf leads to plain text, so the content check refuses it even though .pdf is an accepted
  // extension.
  EXPECT_EQ(code_of(read_context_file((folder.path() / "fake.pdf").string(), kKey, true)),
            "UNSUPPORTED_FILE");
}

// The expected name is 240 characters but 241 bytes: the two-byte "ä" is kept whole, and the tail
// after it, ".txt" included, is cut.
TEST(ContextFile, NamesAreCutAt240CharactersAndNeverInsideOne) {
  TempFolder folder;
  // 239 letters, then a two-byte letter that straddles byte 240, then more.
  const std::string stem = std::string(239, 'a') + "ä" + "bcd";
  write_file(folder.path() / (stem + ".txt"), "x");
  auto imported = read_context_file((folder.path() / (stem + ".txt")).string(), kKey, true);
  ASSERT_TRUE(imported.ok());
  EXPECT_EQ(imported->name, std::string(239, 'a') + "ä");

  // A name that is not UTF-8 is shown as the fallback name; the recorded place must be UTF-8,
  // so only a link of such a name to a file with a UTF-8 path can be imported.
  const std::string latin1 =
      "Gr\xFC\xDF"
      "e.txt";
  write_file(folder.path() / "gruesse.txt", "x");
  fs::create_symlink(folder.path() / "gruesse.txt", folder.path() / latin1);
  // Both values of the language flag are tried: true gives the English fallback name, false the
  // German one.
  for (const bool english : {true, false}) {
    auto fallback = read_context_file((folder.path() / latin1).string(), kKey, english);
    ASSERT_TRUE(fallback.ok()) << fallback.error().code;
    EXPECT_EQ(fallback->name, english ? "Document" : "Dokument");
  }
  // The link is replaced by a regular file with the Latin-1 name, so the canonical path itself is
  // not UTF-8 and the read is refused.
  fs::remove(folder.path() / latin1);
  write_file(folder.path() / latin1, "x");
  EXPECT_EQ(code_of(read_context_file((folder.path() / latin1).string(), kKey, true)),
            "SOURCE_ORIGIN_INVALID");
}

TEST(ContextFile, ReplyCarriesTheExactBytesAndFreshTokens) {
  TempFolder folder;
  // The three-byte prefix is the one the table accepts for .jpg; after it come all 256 byte
  // values, zero included, which must survive the base64 round trip unchanged.
  std::string content = "\xFF\xD8\xFF";
  for (int i = 0; i < 256; ++i) content.push_back(static_cast<char>(i));
  write_file(folder.path() / "scan.jpg", content);
  auto first = read_context_file((folder.path() / "scan.jpg").string(), kKey, true);
  auto second = read_context_file((folder.path() / "scan.jpg").string(), kKey, true);
  ASSERT_TRUE(first.ok() && second.ok());
  // Every read seals a new token, yet both open to the same recorded origin.
  EXPECT_NE(*first->origin_token, *second->origin_token);
  EXPECT_EQ(*open_origin_token(*first->origin_token, kKey),
            *open_origin_token(*second->origin_token, kKey));

  const platform::Json reply = write_imported_files({*first});
  ASSERT_TRUE(reply.is_array());
  ASSERT_EQ(reply.size(), 1u);
  // The first 21 characters show that "name" is written before "bytes" in each object.
  EXPECT_EQ(reply[0].dump().substr(0, 21), R"({"name":"scan.jpg","b)");  // key order
  const auto decoded = base64_decode(reply[0]["bytes"].get<std::string>());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), content);
  EXPECT_EQ(reply[0]["originToken"], *first->origin_token);
  // An absent token is written as JSON null, and the single byte "a" encodes as "YQ==".
  EXPECT_EQ(write_imported_files({ImportedFile{"a.txt", {'a'}, std::nullopt}}).dump(),
            R"([{"name":"a.txt","bytes":"YQ==","originToken":null}])");
}

}  // namespace
}  // namespace tavro::files
