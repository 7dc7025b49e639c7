/*
 * Checks the minisign module against files made by the minisign tool and against keys it generates
 * itself. The fixed key, signature and message texts go through parse_public_key, parse_secret_key
 * and parse_signature. Their results feed verify, which reports a Verdict. The output of sign and
 * of the key-file writers is checked by feeding it back through the same parsers. Each test parses
 * the constants or makes its own keys, so no state passes between tests.
 */
#include "tavro/common/update/minisign.hpp"

#include <gtest/gtest.h>

#include "tavro/common/base64.hpp"

#include <string>
#include <vector>

namespace tavro::minisign {
namespace {

// Made once with Debian's minisign 0.11 (password "test-password"): `minisign -G`, then
// `minisign -S` (prehashed) and `minisign -S -l` (legacy) over kMessage.
constexpr std::string_view kCompatPublicKey =
    "untrusted comment: minisign public key 5EA284FCEF500EF9\n"
    "RWT5DlDv/ISiXp0g1sPgfs4IXANx7IxZz+bzOnBwb8IBLYim448WUz+a\n";
// Password-protected secret key matching kCompatPublicKey; the second test decrypts it and also
// rewrites its key-derivation bytes.
constexpr std::string_view kCompatSecretKey =
    "untrusted comment: minisign encrypted secret key\n"
    "RWRTY0IygX92onYG4bVHJWak85ytXBGR15W3SDJF0jiBRVLrDR4AAAACAAAAAAAAAEAAAAAAVnyLOoOtceHH0ZkK3Xb"
    "HNPMMzmVYkxNXXBnhueQrjQMfpyCDJfZikeMDj55nrFLc2btxO9MZtscT97Dk0oENCGJ7gRaPi6Lwt1Ffj/X9QiE8N0Ct"
    "eA9rQ9jlD0jDWo7aQM2N7TS7vo0=\n";
// Ends in a newline, and the first test expects the same text without that newline to fail, so the
// newline is part of what was signed.
constexpr std::string_view kMessage = "Tavro update package compatibility fixture\n";
// Prehashed form, whose trusted comment carries timestamp, file and version fields; the version
// field is the one trusted_comment_names_version has to find among the others.
constexpr std::string_view kPrehashedSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUT5DlDv/ISiXtEqgBaVO3xCaNvArjPe5RXfexi+lrNM5IF916p7yyfrMKlmn92y5I2wcwRfoUHfCQQwFZAQ1PzRyabgI"
    "riHZgg=\n"
    "trusted comment: timestamp:1765620000\tfile:message.txt\tversion:9.8.7\n"
    "Z6hKjLxghSUupPUHFD3mZiG70S/ysRrTSdZvAYW7B9oiCJ0TZ6LFNte6UeM6J2s+dW8NFMXxZemSXtdE/qplCw==\n";
// Legacy form over the same message, whose trusted comment holds only the version field, so both
// comment layouts are covered.
constexpr std::string_view kLegacySignature =
    "untrusted comment: signature from minisign secret key\n"
    "RWT5DlDv/ISiXiYVis2JkLj96D9aXCRmKu9oCxCF5UTPaU4LPOX3v1zL6XqQAsHQJcabR+YfhJ3ImQ/UXabnBXr4Pj2um"
    "CbU+QU=\n"
    "trusted comment: version:9.8.7\n"
    "nApRMiQG/iIhIGNP6nDEuN0hZ6Y6alhJqP8Dsv++xsydL6EGzz+9VgVH3IbUC62wcj92A5W6e8A4fKbZfpUCDg==\n";

// Views the characters as bytes without copying, so the span is only usable while the text it came
// from lives; literals and the static constants outlive every call here.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Changing only the message must give kBadSignature, not a key or comment verdict, because the key
// and trusted comment are unchanged.
TEST(Minisign, VerifiesSignaturesMadeByMinisignInBothForms) {
  const auto key = parse_public_key(kCompatPublicKey);
  ASSERT_TRUE(key);
  for (auto text : {kPrehashedSignature, kLegacySignature}) {
    const auto signature = parse_signature(text);
    ASSERT_TRUE(signature);
    EXPECT_EQ(verify(*key, *signature, bytes_of(kMessage)), Verdict::kValid);
    EXPECT_TRUE(trusted_comment_names_version(signature->trusted_comment, "9.8.7"));
    EXPECT_EQ(verify(*key, *signature, bytes_of("Tavro update package compatibility fixture")),
              Verdict::kBadSignature);
  }
  EXPECT_TRUE(parse_signature(kPrehashedSignature)->prehashed);
  EXPECT_FALSE(parse_signature(kLegacySignature)->prehashed);
}

// Besides needing the right password, a key whose derivation parameters were altered must be
// refused, and a signature made with the decrypted key must verify under the tool's own public
// key.
TEST(Minisign, ReadsMinisignsEncryptedSecretKeyOnlyWithItsPassword) {
  const auto key = parse_secret_key(kCompatSecretKey, "test-password");
  ASSERT_TRUE(key);
  EXPECT_EQ(public_key_file(public_key_of(*key)), kCompatPublicKey);
  // Other key-derivation parameters give another key stream, as a wrong password does; the
  // checksum must catch it (cheap parameters: the real ones take seconds).
  std::string cheap(kCompatSecretKey);
  // One past the first newline is where the base64 line starts; the substr length below also
  // leaves out the final newline.
  const auto line = cheap.find('\n') + 1;
  auto raw = *base64_decode(cheap.substr(line, cheap.size() - line - 1));
  // Clears bytes 38 to 53 first so no old high bytes survive; read little-endian, 0x80 at byte 39
  // gives 0x8000 = 32768, and 0x01 at byte 49 (byte 3 of the field at 46) gives 0x01000000 = 16
  // MiB.
  for (int i = 38; i < 54; ++i) raw[static_cast<std::size_t>(i)] = 0;
  raw[38] = 0x00, raw[39] = 0x80;  // opslimit 32768
  raw[46 + 3] = 0x01;              // memlimit 16 MiB
  // Keeps the original comment line and final newline, so only the parameter bytes differ from the
  // real file.
  cheap = cheap.substr(0, line) + base64_encode(raw) + "\n";
  // Parsing must fail rather than yield a wrong key: other parameters derive another stream, and
  // the checksum inside the key no longer matches.
  EXPECT_FALSE(parse_secret_key(cheap, "test-password"));
  // What we sign with it, minisign's key verifies.
  const std::string ours = sign(*key, bytes_of(kMessage), "version:9.8.7");
  EXPECT_EQ(verify(*parse_public_key(kCompatPublicKey), *parse_signature(ours), bytes_of(kMessage)),
            Verdict::kValid);
}

// Each verdict stands for one kind of damage: a changed trusted comment, a key with another id, a
// key with the signer's id but other key bytes, and a flipped signature bit.
TEST(Minisign, TellsEveryKindOfBadSignatureApart) {
  const SecretKey key = generate_secret_key();
  const PublicKey public_key = public_key_of(key);
  const std::string message = "package bytes";
  auto signature = *parse_signature(sign(key, bytes_of(message), "version:1.2.0"));
  EXPECT_EQ(verify(public_key, signature, bytes_of(message)), Verdict::kValid);

  auto changed_comment = signature;
  changed_comment.trusted_comment = "version:1.3.0";
  // The signature over the message still holds, so only the global signature covering the comment
  // fails.
  EXPECT_EQ(verify(public_key, changed_comment, bytes_of(message)), Verdict::kBadGlobalSignature);

  const PublicKey other = public_key_of(generate_secret_key());
  // The key ids differ, so verify reports kOtherKey without the signature being accepted or judged
  // bad.
  EXPECT_EQ(verify(other, signature, bytes_of(message)), Verdict::kOtherKey);
  PublicKey same_id_other_key = other;
  same_id_other_key.key_id = public_key.key_id;
  // With the id copied, the id check passes and the Ed25519 check itself fails, giving
  // kBadSignature.
  EXPECT_EQ(verify(same_id_other_key, signature, bytes_of(message)), Verdict::kBadSignature);

  auto flipped = signature;
  flipped.signature[10] ^= 1;
  EXPECT_EQ(verify(public_key, flipped, bytes_of(message)), Verdict::kBadSignature);
}

// An unencrypted secret key must round-trip its bytes and id; malformed signature and public-key
// texts must be refused, while CRLF line ends and a missing final newline are accepted.
TEST(Minisign, RoundTripsUnencryptedKeysAndRefusesMalformedFiles) {
  const SecretKey key = generate_secret_key();
  const auto again = parse_secret_key(unencrypted_secret_key_file(key), "");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->key, key.key);
  EXPECT_EQ(again->key_id, key.key_id);

  const std::string valid(kPrehashedSignature);
  const std::vector<std::string> bad_signatures = {
      "",
      valid.substr(0, valid.find("trusted comment")),         // two lines only
      "untrusted: x\n" + valid.substr(valid.find('\n') + 1),  // wrong first line
      std::string(kCompatPublicKey),
  };
  for (const auto& text : bad_signatures) EXPECT_FALSE(parse_signature(text)) << text;
  std::string wrong_algorithm = valid;
  wrong_algorithm[valid.find("RUT5")] = 'Q';  // "Ed"/"ED" no longer
  EXPECT_FALSE(parse_signature(wrong_algorithm));
  std::string unpadded = valid;
  // Removes the '=' after "Zgg", so the base64 line's length is no longer a multiple of four and
  // the parser must refuse it.
  unpadded.erase(unpadded.find("Zgg=") + 3, 1);
  EXPECT_FALSE(parse_signature(unpadded));

  EXPECT_FALSE(parse_public_key("untrusted comment: x\nRWT5DlDv\n"));
  // Text after the key line makes the file invalid rather than being ignored.
  EXPECT_FALSE(parse_public_key(std::string(kCompatPublicKey) + "extra\n"));
  EXPECT_TRUE(
      parse_public_key("untrusted comment: minisign public key 5EA284FCEF500EF9\r\n"
                       "RWT5DlDv/ISiXp0g1sPgfs4IXANx7IxZz+bzOnBwb8IBLYim448WUz+a"));
}

// The field must be a whole "version:" field with exactly this value; a prefixed name, a longer
// value, a second version field, or an empty version all fail.
TEST(Minisign, TrustedCommentMustNameExactlyTheVersion) {
  struct Case {
    std::string_view comment;
    std::string_view version;
    bool named;
  };
  const Case cases[] = {
      {"timestamp:1\tfile:a.tar.gz\tversion:1.2.0", "1.2.0", true},
      {"version:1.2.0", "1.2.0", true},
      {"version:1.2.0 version:1.3.0", "1.2.0", false},  // names another one too
      {"version:1.2.00", "1.2.0", false},
      {"xversion:1.2.0", "1.2.0", false},
      {"timestamp:1\tfile:a.tar.gz", "1.2.0", false},
      {"version:", "", false},
      {"", "1.2.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trusted_comment_names_version(c.comment, c.version), c.named) << c.comment;
  }
}

}  // namespace
}  // namespace tavro::minisign
