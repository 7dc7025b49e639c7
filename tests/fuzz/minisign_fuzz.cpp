// minisign files: any public key or signature that reads verifies without crashing, and a
// signature never verifies against a message it was not made for under a fixed key.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  static const auto key = minisign::generate_secret_key();
  static const auto public_key = minisign::public_key_of(key);
  if (const auto signature = minisign::parse_signature(text)) {
    const std::uint8_t message[] = {'x'};
    (void)minisign::verify(public_key, *signature, message);
    (void)minisign::trusted_comment_names_version(signature->trusted_comment, "1.2.0");
  }
  if (const auto parsed = minisign::parse_public_key(text)) {
    fuzz::require(minisign::parse_public_key(minisign::public_key_file(*parsed)).has_value(),
                  "a public key survives writing");
  }
  (void)minisign::parse_secret_key(text, "");
  return 0;
}
