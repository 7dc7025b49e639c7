/*
 * Builds content-security-policy script sources: `sha256_source` hashes bytes and base64-encodes
 * the digest with OpenSSL. `inline_script_hashes` scans a lower-cased copy of the page for
 * <script> elements without a src attribute. It hashes each element's content, taking it from the
 * original page text, in page order. Lower-casing keeps every offset the same, so positions found
 * in the copy index the original directly.
 */
#include "script_hashes.hpp"

#include <openssl/evp.h>

#include <cctype>
#include <stdexcept>

namespace tavro::tools {

std::string sha256_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &digest_size, EVP_sha256(), nullptr)) {
    throw std::runtime_error("sha256 failed");
  }
  // Base64 needs 4 characters per 3 bytes, plus one for the NUL that `EVP_EncodeBlock` appends.
  // For a 32-byte SHA-256 digest this is 4*11+1 = 45. The call returns 44, and the resize drops
  // the NUL.
  std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                      static_cast<int>(digest_size));
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  const std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    // 7 is the length of "<script".
    const std::size_t name_end = at + 7;
    if (name_end >= folded.size()) break;
    const char after = folded[name_end];
    // The next character must end the tag name. This skips look-alikes such as "<scripts", which
    // resume the search after the matched text.
    if (after != '>' && after != '/' && !std::isspace(static_cast<unsigned char>(after))) {
      at = name_end;
      continue;
    }
    const std::size_t tag_end = folded.find('>', name_end);
    if (tag_end == std::string::npos) break;
    const std::string_view attributes(folded.data() + name_end, tag_end - name_end);
    bool has_src = false;
    // "src" counts only as a whole attribute name: it must be at the start or after whitespace,
    // and be followed by optional blanks and '='. So `src = '/a.js'` is detected, while
    // "data-src=" is not.
    for (std::size_t p = attributes.find("src"); p != std::string_view::npos;
         p = attributes.find("src", p + 3)) {
      const bool starts_name =
          p == 0 || std::isspace(static_cast<unsigned char>(attributes[p - 1]));
      std::size_t q = p + 3;
      while (q < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[q]))) ++q;
      if (starts_name && q < attributes.size() && attributes[q] == '=') has_src = true;
    }
    const std::size_t close = folded.find("</script", tag_end + 1);
    // A script without a closing tag ends the scan. Hashes of earlier scripts are still returned.
    if (close == std::string::npos) break;
    if (!has_src) {
      // The content is cut from the original `html`, not `folded`, so the hash covers the exact
      // bytes. An empty element yields the hash of no bytes.
      hashes.push_back(
          sha256_source(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
    }
    // 8 is the length of "</script". The next search starts after it.
    at = close + 8;
  }
  return hashes;
}

}  // namespace tavro::tools
