/*
 * Tests the checks save_export applies to its arguments before any dialog. check_export_name
 * returns the export format, with its extension and label, or an error code, and it checks length,
 * characters and the name's ends before the extension. read_export_bytes turns base64 text or a
 * JSON array into bytes, or into a ReadError whose reason is the text the channel reports.
 */
#include "files/export_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro::files {
namespace {

using namespace std::string_literals;

// Folds a name check into one string, either the accepted extension or the error code, so each
// case compares a single value.
std::string outcome(std::string_view name) {
  auto format = check_export_name(name);
  return format.ok() ? std::string(format->extension) : std::string(format.error().code);
}

TEST(ExportName, ChecksLengthCharactersEndsThenFormat) {
  std::string three_byte_letters;
  // Each euro sign takes three bytes in UTF-8, so 60 of them fail even though they are far fewer
  // than 180 characters: the limit counts bytes.
  for (int i = 0; i < 60; ++i) three_byte_letters += "€";
  struct Case {
    std::string name;
    std::string outcome;
  };
  const Case cases[] = {
      {"Ergebnis.pdf", "pdf"},
      {"a.docx", "docx"},
      {"Tabelle.xlsx", "xlsx"},
      {"daten.csv", "csv"},
      {"notizen.md", "md"},
      {"text.txt", "txt"},
      {"export.json", "json"},
      {"archive.tar.md", "md"},
      {std::string(176, 'n') + ".pdf", "pdf"},  // exactly 180 bytes
      {std::string(177, 'n') + ".pdf", "EXPORT_NAME"},
      {three_byte_letters + ".pdf", "EXPORT_NAME"},  // 60 characters, 184 bytes
      {"", "EXPORT_NAME"},
      {"a/b.pdf", "EXPORT_NAME"},
      {"a\\b.pdf", "EXPORT_NAME"},
      {"C:b.pdf", "EXPORT_NAME"},
      {"a\0b.pdf"s, "EXPORT_NAME"},
      {".pdf", "EXPORT_NAME"},
      {".hidden.pdf", "EXPORT_NAME"},
      {"name.", "EXPORT_NAME"},
      {"name.pdf ", "EXPORT_NAME"},
      {"ends.PDF.", "EXPORT_NAME"},  // the name rules come before the format
      {"Ergebnis.PDF", "EXPORT_FORMAT"},
      {"Ergebnis", "EXPORT_FORMAT"},
      {"Ergebnis.exe", "EXPORT_FORMAT"},
      {"Ergebnis.pdf.sh", "EXPORT_FORMAT"},
      {"Ergebnis.htm", "EXPORT_FORMAT"},
  };
  // Only the last extension decides, and it must match in lowercase: "archive.tar.md" passes as
  // md, while "Ergebnis.pdf.sh" and "Ergebnis.PDF" fail on format.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.name), c.outcome) << c.name;
  EXPECT_EQ(check_export_name("x.md")->label, "MD");
  EXPECT_EQ(check_export_name("x.json")->label, "JSON");
}

TEST(ExportBytes, ReadsBase64OrByteArraysWithTheChannelTexts) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    nlohmann::json value;
    std::variant<Bytes, std::string> outcome;
  };
  // Empty text and an empty array both read as no bytes, since save_export refuses empty exports
  // separately. An array element that is out of range or not an integer is reported with its
  // index, and "AB==" is refused because its padding bits are not zero.
  const Case cases[] = {
      {"AAEC/w==", Bytes{0, 1, 2, 255}},
      {"", Bytes{}},
      {nlohmann::json::array(), Bytes{}},
      {{0, 1, 255}, Bytes{0, 1, 255}},
      {"AAEC/w=", "invalid base64 bytes"},
      {"AAEC /w==", "invalid base64 bytes"},
      {"AB==", "invalid base64 bytes"},  // not the canonical form
      {{0, 256}, "expected an integer from 0 to 255, found an integer at index 1"},
      {{0, -1}, "expected an integer from 0 to 255, found an integer at index 1"},
      {{1.5}, "expected an integer from 0 to 255, found a floating-point number at index 0"},
      {{"1"}, "expected an integer from 0 to 255, found a string at index 0"},
      {42, "expected base64 text or an array of bytes, found an integer"},
      {nlohmann::json::object(), "expected base64 text or an array of bytes, found an object"},
      {std::string(89'478'492, 'A'), "IPC bytes exceed the export limit"},
      // Within the text bound, but four symbols too many once decoded.
      {std::string(89'478'488, 'A'), "IPC bytes exceed the export limit"},
  };
  for (const auto& c : cases) {
    auto read = read_export_bytes(c.value);
    // Long texts are shown as "long text", so a failure message does not print millions of
    // characters.
    const std::string shown = c.value.is_string() && c.value.get<std::string>().size() > 40
                                  ? "long text"
                                  : c.value.dump();
    if (const auto* bytes = std::get_if<Bytes>(&c.outcome)) {
      ASSERT_TRUE(std::holds_alternative<Bytes>(read)) << shown;
      EXPECT_EQ(std::get<Bytes>(read), *bytes) << shown;
    } else {
      ASSERT_TRUE(std::holds_alternative<app::ReadError>(read)) << shown;
      EXPECT_EQ(std::get<app::ReadError>(read).reason, std::get<std::string>(c.outcome)) << shown;
    }
  }
}

}  // namespace
}  // namespace tavro::files
