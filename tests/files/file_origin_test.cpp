/*
 * Tests the origin record of an imported file and the token that carries it. A FileOrigin holds a
 * canonical path, a SHA-256 digest and a byte length. write_file_origin_json writes it as compact
 * JSON, and read_file_origin_json reads that back strictly. seal_origin_token seals the JSON under
 * a key and encodes it as base64 text, and open_origin_token reverses this and checks the record
 * again; any refusal is SOURCE_ORIGIN_INVALID.
 */
#include "files/file_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro/common/base64.hpp"
#include "tavro/common/sealed_container.hpp"

namespace tavro::files {
namespace {

const SecretBytes kOriginKey(32, 0x11);
const SecretBytes kOtherKey(32, 0x22);

// Digest bytes are i * 8, so the entries stay within a byte; 26'214'400 is exactly 25 MiB, one
// below the length refused further down.
FileOrigin sample_origin(std::string path = "/home/student/Notizen.md") {
  FileOrigin origin;
  origin.canonical_path = std::move(path);
  for (std::size_t i = 0; i < origin.sha256.size(); ++i) {
    origin.sha256[i] = static_cast<std::uint8_t>(i * 8);
  }
  origin.byte_length = 26'214'400;
  return origin;
}

// Writes the digest as a JSON array of decimal integers, the form the origin JSON uses for bytes.
std::string digest_json(const FileOrigin& origin) {
  std::string text = "[";
  for (std::size_t i = 0; i < origin.sha256.size(); ++i) {
    text += (i > 0 ? "," : "") + std::to_string(origin.sha256[i]);
  }
  return text + "]";
}

// Lets the cases below seal text of their choosing under a chosen key and use, so they reach the
// checks that run once a token decrypts.
std::string seal_text(std::string_view plaintext, const SecretBytes& key = kOriginKey,
                      std::string_view use = "file-origin-v1") {
  auto sealed = seal_container(as_byte_view(plaintext), key, as_byte_view(use));
  EXPECT_TRUE(sealed.ok());
  return base64_encode(*sealed);
}

TEST(FileOriginJson, IsCompactInDeclaredOrderWithBytesAsIntegers) {
  const FileOrigin origin = sample_origin("/tmp/\"quoted\"\\back\nline\x01ü");
  const SecretBytes json = write_file_origin_json(origin);
  EXPECT_EQ(as_text_view(json),
            "{\"version\":1,\"canonicalPath\":\"/tmp/\\\"quoted\\\"\\\\back"
            "\\u000aline\\u0001ü\",\"sha256\":" +
                digest_json(origin) + ",\"byteLength\":26214400}");
  auto back = read_file_origin_json(as_text_view(json));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, origin);
}

TEST(FileOriginJson, ReadsBothFormsStrictly) {
  const FileOrigin origin = sample_origin();
  const std::string digest = digest_json(origin);
  const std::string path = "\"" + origin.canonical_path + "\"";
  std::string short_digest = digest;
  // Drops the last array entry, leaving a digest one byte short.
  short_digest.replace(short_digest.rfind(','), std::string::npos, "]");
  std::string big_byte = digest;
  // Replaces the first digest entry, 0, with 256, one past the range of a byte.
  big_byte.replace(1, 1, "256");

  struct Case {
    std::string text;
    bool accepted;
  };
  // The object form may list its keys in any order, and the array form is [version, path, digest,
  // length]; trailing whitespace is allowed. A missing, extra or duplicate key, a short digest, an
  // out-of-range byte, a digest given as text, a fractional or negative length, or trailing text
  // is refused.
  const Case cases[] = {
      {"{\"byteLength\":26214400,\"sha256\":" + digest + ",\"canonicalPath\":" + path +
           ",\"version\":1}",
       true},
      {"[1," + path + "," + digest + ",26214400] \n", true},
      {"{\"version\":1,\"canonicalPath\":" + path + ",\"sha256\":" + digest + "}", false},
      {"{\"version\":1,\"canonicalPath\":" + path + ",\"sha256\":" + digest +
           ",\"byteLength\":1,\"extra\":0}",
       false},
      {"{\"version\":1,\"version\":1,\"canonicalPath\":" + path + ",\"sha256\":" + digest +
           ",\"byteLength\":1}",
       false},
      {"[1," + path + "," + digest + "]", false},
      {"[1," + path + "," + short_digest + ",1]", false},
      {"[1," + path + "," + big_byte + ",1]", false},
      {"[1," + path + ",\"" + std::string(64, 'a') + "\",1]", false},
      {"[1," + path + "," + digest + ",1.0]", false},
      {"[1," + path + "," + digest + ",1] x", false},
      {"[1," + path + "," + digest + ",-1]", false},
  };
  for (const auto& c : cases) {
    auto read = read_file_origin_json(c.text);
    EXPECT_EQ(read.ok(), c.accepted) << c.text;
    if (!read.ok()) {
      EXPECT_EQ(read.error().code, "SOURCE_ORIGIN_INVALID");
    }
  }
}

TEST(OriginToken, OpensOnlyUnderItsKeyAndUse) {
  const FileOrigin origin = sample_origin();
  auto first = seal_origin_token(origin, kOriginKey);
  auto second = seal_origin_token(origin, kOriginKey);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);  // a fresh nonce each time
  EXPECT_EQ(*open_origin_token(*first, kOriginKey), origin);
  EXPECT_EQ(*open_origin_token(*second, kOriginKey), origin);

  const SecretBytes written = write_file_origin_json(origin);
  const std::string valid_json(as_text_view(written));
  // Each token fails for one reason: the wrong key, the wrong use, a broken encoding, or a record
  // that decrypts but breaks a rule, such as a relative or empty path, a zero byte in the path, a
  // path over 4096 bytes, or a length of zero or above 25 MiB.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"another installation's key", *seal_origin_token(origin, kOtherKey)},
      {"cut short", first->substr(0, first->size() - 4)},
      {"empty", ""},
      {"not base64", std::string(first->size(), '*')},
      {"over 8192 characters", std::string(8'196, 'A')},
      {"sealed for the store", seal_text(valid_json, kOriginKey, "workspace.enc")},
      {"not JSON", seal_text("not json")},
      {"version 2", seal_text("[2,\"/a\"," + digest_json(origin) + ",5]")},
      {"relative path", seal_text("[1,\"a/b\"," + digest_json(origin) + ",5]")},
      {"empty path", seal_text("[1,\"\"," + digest_json(origin) + ",5]")},
      {"zero in path", seal_text("[1,\"/a\\u0000b\"," + digest_json(origin) + ",5]")},
      {"long path",
       seal_text("[1,\"/" + std::string(4'096, 'p') + "\"," + digest_json(origin) + ",5]")},
      {"empty file", seal_text("[1,\"/a\"," + digest_json(origin) + ",0]")},
      {"file over 25 MiB", seal_text("[1,\"/a\"," + digest_json(origin) + ",26214401]")},
  };
  for (const auto& [why, token] : refused) {
    auto opened = open_origin_token(token, kOriginKey);
    ASSERT_FALSE(opened.ok()) << why;
    EXPECT_EQ(opened.error().code, "SOURCE_ORIGIN_INVALID") << why;
  }
  // The longest path that fits still opens.
  const FileOrigin longest = sample_origin("/" + std::string(4'095, 'p'));
  // A slash plus 4095 characters is 4096 bytes; the "long path" case above is one byte longer.
  EXPECT_EQ(*open_origin_token(*seal_origin_token(longest, kOriginKey), kOriginKey), longest);
}

TEST(OriginToken, NeverIssuedForAnUnusablePathOrOverItsLength) {
  // Control characters grow six-fold in JSON: a legal path that no token can carry.
  const std::vector<std::string> paths = {"relative", "", "/\xFF", "/" + std::string(4'096, 'p'),
                                          "/" + std::string(1'500, '\x01')};
  // 1500 control characters become 9000 characters of JSON alone, more than a token of at most
  // 8192 characters can hold; a path with \xFF is not valid UTF-8.
  for (const auto& path : paths) {
    auto token = seal_origin_token(sample_origin(path), kOriginKey);
    ASSERT_FALSE(token.ok()) << path.size();
    EXPECT_EQ(token.error().code, "SOURCE_ORIGIN_INVALID");
  }
  // A 31-byte key is refused as a keychain failure, not as a bad origin.
  auto bad_key = seal_origin_token(sample_origin(), SecretBytes(31, 1));
  EXPECT_EQ(bad_key.error().code, "KEYCHAIN_UNAVAILABLE");
}

}  // namespace
}  // namespace tavro::files
