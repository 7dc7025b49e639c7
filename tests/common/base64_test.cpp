#include "tavro/common/base64.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesTheStandardTestVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64_encode_secret(bytes_of(plain)).view(), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes_of(plain)) << encoded;
  }
  // Both symbols that differ from the URL-safe alphabet.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64, RoundTripsEveryByteAcrossTheEncodersBlockSize) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 3071u, 3072u, 3073u, 10000u}) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const std::string text = base64_encode(data);
    EXPECT_EQ(text.size(), base64_encoded_size(size));
    EXPECT_EQ(base64_decode(text), data) << size;
  }
}

TEST(Base64, RefusesEverythingButTheOneCanonicalText) {
  const char* refused[] = {
      "Zg",            // padding missing
      "Zg=",           // length not a multiple of 4
      "Zm9v\n",        // white space
      " Zm9v",         //
      "Zm 9",          //
      "Zm9v====",      // a group of padding only
      "Z===",          // one symbol cannot carry a byte
      "Zg=a",          // symbol after padding
      "Zg==Zm9v",      // padding before the end
      "Zm=v",          //
      "Zh==",          // unused bits set: "Zg==" is the canonical text
      "Zm9=",          // likewise "Zm8="
      "Zm9v_-==",      // URL-safe alphabet
      "Zm9v\xC3\xA4",  // non-ASCII
  };
  for (const char* text : refused) {
    EXPECT_FALSE(base64_decode(text).has_value()) << text;
  }
  EXPECT_FALSE(base64_decode(std::string_view("Zm\0v", 4)).has_value());
}

TEST(Base64, FailedDecodingLeavesNoBytesBehind) {
  std::vector<std::uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(base64_decode_into("Zm9vYmF!", out));
  EXPECT_TRUE(out.empty());

  std::array<std::uint8_t, 6> fixed{};
  fixed.fill(0xAA);
  EXPECT_FALSE(base64_decode_to("Zm9vYmF!", fixed));  // fails after three bytes were written
  EXPECT_EQ(fixed, (std::array<std::uint8_t, 6>{}));
  EXPECT_FALSE(base64_decode_to("Zm9v", fixed));  // wrong output size
  EXPECT_TRUE(base64_decode_to("Zm9vYmFy", fixed));
  EXPECT_EQ(fixed[5], 'r');

  SecretBytes key;
  EXPECT_TRUE(base64_decode_into(std::string(43, 'A') + "=", key));
  EXPECT_EQ(key.size(), 32u);
}

}  // namespace
}  // namespace tavro
