/*
 * Tests the sealed container: plaintext encrypted with AES-256-GCM under a 32-byte key and
 * caller-given associated data. It is framed as a six-byte header, a 12-byte nonce, the ciphertext
 * and a 16-byte tag. The helpers seal and open with a key of repeated bytes and the associated
 * data workspace.enc, and reduce an open to its error code. The tests pin the byte layout with a
 * known-answer vector and check that sealing in pieces gives the same bytes. They also map each
 * damaged region, wrong key, wrong data or wrong length to its code.
 */
#include "tavro/common/sealed_container.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro/common/storage_errors.hpp"

namespace tavro {
namespace {

// Reads two hex digits per byte. An odd last digit is dropped, and a non-hex pair makes std::stoi
// throw, so every input here is fixed even-length hex.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::vector<std::uint8_t> key_of(std::size_t size, std::uint8_t fill = 0x42) {
  return std::vector<std::uint8_t>(size, fill);
}

// When a seal fails, the test is marked failed and an empty vector comes back. Callers then fail
// their own checks instead of dereferencing an error.
std::vector<std::uint8_t> sealed(std::string_view plaintext,
                                 std::string_view aad = "workspace.enc") {
  auto result = seal_container(as_byte_view(plaintext), key_of(32), as_byte_view(aad));
  EXPECT_TRUE(result.ok());
  return result.ok() ? *result : std::vector<std::uint8_t>{};
}

// Returns the text OK on success, so one string comparison covers both outcomes.
std::string_view code_of_open(const std::vector<std::uint8_t>& container, std::size_t key_size = 32,
                              std::string_view aad = "workspace.enc") {
  auto result = open_container(container, key_of(key_size), as_byte_view(aad));
  return result.ok() ? std::string_view("OK") : result.error().code;
}

// The AES-256-GCM vector with a 96-bit IV from the GCM submission (test case 16), wrapped in
// the container's header: proves nonce, associated data, ciphertext and tag are where they
// belong.
TEST(SealedContainer, KnownAnswerWithAFixedNonce) {
  const auto key = from_hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto plaintext = from_hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
      "49a6b525b16aedf5aa0de657ba637b39");
  const auto aad = from_hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  detail::SealNonce nonce{};
  const auto nonce_bytes = from_hex("cafebabefacedbaddecaf888");
  // The nonce is fixed here so the container is deterministic. The public seal draws a fresh one
  // each time, as the next test shows.
  std::copy(nonce_bytes.begin(), nonce_bytes.end(), nonce.begin());

  auto container = detail::seal_container_with_nonce(plaintext, key, aad, nonce);
  ASSERT_TRUE(container.ok());
  // The nonce appears unchanged right after the six header bytes, which is where open_container
  // reads it back from.
  const auto expected = from_hex(
      "544156524f01"
      "cafebabefacedbaddecaf888"
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
      "56828838c5f61e6393ba7a0abcc9f662"
      "76fc6ece0f4e1768cddf8853bb2d551b");
  EXPECT_EQ(*container, expected);

  auto opened = open_container(*container, key, aad);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), plaintext);
}

TEST(SealedContainer, RoundTripsAndUsesAFreshNonceEachTime) {
  for (std::string_view text : {std::string_view(""), std::string_view("x"),
                                std::string_view("{\"revision\":3,\"text\":\"Grüße\"}")}) {
    auto first = sealed(text);
    auto second = sealed(text);
    // Each container is the plaintext length plus 34: six header bytes, 12 nonce bytes and a
    // 16-byte tag. The empty text therefore gives exactly 34.
    EXPECT_EQ(first.size(), text.size() + 34);
    EXPECT_NE(first, second) << "two seals of the same input must differ";
    auto opened = open_container(first, key_of(32), as_byte_view("workspace.enc"));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(as_text_view(*opened), text);
  }
}

// Handed out in pieces, the container is the same bytes as sealed whole, whatever the length
// against the pieces' size; a sink that fails ends the sealing with its failure.
TEST(SealedContainer, SealedInPiecesIsTheSameContainer) {
  detail::SealNonce nonce{};
  nonce.fill(7);
  // The sizes straddle the 1 MiB piece size: empty, one byte, exactly one piece, one byte over,
  // and three pieces.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20,
                                 (std::size_t{1} << 20) + 1, std::size_t{3} << 20}) {
    std::vector<std::uint8_t> plaintext(size);
    for (std::size_t i = 0; i < size; ++i) plaintext[i] = static_cast<std::uint8_t>(i * 31);
    std::vector<std::uint8_t> pieces;
    int calls = 0;
    auto done = detail::seal_container_to_with_nonce(
        plaintext, key_of(32), as_byte_view("workspace.enc"), nonce, [&](ByteView bytes) -> Status {
          ++calls;
          pieces.insert(pieces.end(), bytes.begin(), bytes.end());
          return Ok{};
        });
    ASSERT_TRUE(done.ok()) << size;
    EXPECT_EQ(pieces, *detail::seal_container_with_nonce(plaintext, key_of(32),
                                                         as_byte_view("workspace.enc"), nonce))
        << size;
    // The sink gets two calls on top of one per started MiB of plaintext. So 0 bytes gives 2
    // calls, 1<<20 gives 3, (1<<20)+1 gives 4 and 3<<20 gives 5.
    EXPECT_EQ(calls, 2 + static_cast<int>((size + (1 << 20) - 1) >> 20)) << size;
  }
  int calls = 0;
  // This uses the public form with a random nonce, and the sink fails on its second call. Sealing
  // must stop there and return that error unchanged, with no third call.
  auto refused = seal_container_to(std::vector<std::uint8_t>(3 << 20), key_of(32),
                                   as_byte_view("workspace.enc"), [&](ByteView) -> Status {
                                     if (++calls == 2) return file_io_error();
                                     return Ok{};
                                   });
  EXPECT_EQ(refused.error(), file_io_error());
  EXPECT_EQ(calls, 2);
}

TEST(SealedContainer, TamperedRegionsAndWrongUseGiveTheirCodes) {
  // The header takes 6 bytes and the nonce 12, so the 25-byte ciphertext runs from 18 to 42 and
  // the tag from 43 to 58. That makes 59 bytes in all.
  const auto original = sealed("Zusammenfassung Kapitel 3");  // 25-byte ciphertext at 18..42
  struct Case {
    const char* what;
    std::size_t offset;
    std::string_view code;
  };
  // A changed header byte is refused as STORE_INVALID before any decryption. A change anywhere in
  // the nonce, ciphertext or tag fails the tag check as STORE_AUTHENTICATION.
  const Case cases[] = {
      {"tag letter T", 0, "STORE_INVALID"},
      {"tag letter O", 4, "STORE_INVALID"},
      {"version byte", 5, "STORE_INVALID"},
      {"first nonce byte", 6, "STORE_AUTHENTICATION"},
      {"last nonce byte", 17, "STORE_AUTHENTICATION"},
      {"first ciphertext byte", 18, "STORE_AUTHENTICATION"},
      {"last ciphertext byte", 42, "STORE_AUTHENTICATION"},
      {"first tag byte", 43, "STORE_AUTHENTICATION"},
      {"last tag byte", 58, "STORE_AUTHENTICATION"},
  };
  ASSERT_EQ(original.size(), 59u);
  for (const auto& c : cases) {
    // Flipping the lowest and the highest bit covers both ends of each byte.
    for (std::uint8_t bit : {0x01, 0x80}) {
      auto changed = original;
      changed[c.offset] ^= bit;
      EXPECT_EQ(code_of_open(changed), c.code) << c.what << " bit " << int(bit);
    }
  }
  auto version_two = original;
  // An unknown version counts as a header fault, not an authentication one.
  version_two[5] = 0x02;
  EXPECT_EQ(code_of_open(version_two), "STORE_INVALID");

  EXPECT_EQ(code_of_open(original), "OK");
  // The associated data is bound into the tag. Opening the same container under another name
  // therefore fails exactly like a wrong key does.
  EXPECT_EQ(code_of_open(original, 32, "session.enc"), "STORE_AUTHENTICATION");
  EXPECT_EQ(code_of_open(original, 32, "file-origin-v1"), "STORE_AUTHENTICATION");
  auto other_key = open_container(original, key_of(32, 0x43), as_byte_view("workspace.enc"));
  ASSERT_FALSE(other_key.ok());
  EXPECT_EQ(other_key.error(), store_authentication_error());

  auto cut = original;
  // Dropping the last tag byte still leaves 58 bytes, above the 34-byte minimum, so the open
  // reaches the tag check.
  cut.pop_back();
  EXPECT_EQ(code_of_open(cut), "STORE_AUTHENTICATION");
}

TEST(SealedContainer, ShortInputsAndKeyLengths) {
  const auto empty = sealed("");
  ASSERT_EQ(empty.size(), 34u);
  EXPECT_EQ(code_of_open(empty), "OK");
  // 33 bytes cannot hold the header, nonce and tag, so they are refused as malformed before
  // decryption, and the empty vector is refused likewise.
  EXPECT_EQ(code_of_open(std::vector<std::uint8_t>(empty.begin(), empty.end() - 1)),
            "STORE_INVALID");
  EXPECT_EQ(code_of_open({}), "STORE_INVALID");
  auto header_only_garbage = empty;
  // The header stays intact while the nonce and tag are zeroed. The header check passes and
  // authentication fails.
  std::fill(header_only_garbage.begin() + 6, header_only_garbage.end(), 0);
  EXPECT_EQ(code_of_open(header_only_garbage), "STORE_AUTHENTICATION");

  // Any key length other than 32 bytes is reported as an unavailable keychain, both when sealing
  // and when opening.
  for (std::size_t size : {0u, 16u, 31u, 33u, 64u}) {
    auto seal = seal_container(as_byte_view("text"), key_of(size), as_byte_view("workspace.enc"));
    ASSERT_FALSE(seal.ok());
    EXPECT_EQ(seal.error(), keychain_unavailable_error()) << size;
    EXPECT_EQ(code_of_open(sealed("text"), size), "KEYCHAIN_UNAVAILABLE") << size;
  }
  // The header is judged before the key.
  EXPECT_EQ(code_of_open(std::vector<std::uint8_t>(33, 0), 31), "STORE_INVALID");
}

}  // namespace
}  // namespace tavro
