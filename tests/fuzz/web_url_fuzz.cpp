// The http(s) URL reader behind captured pages and admitted origins: what reads has a known
// scheme and a host, and the capture checks take any text.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/bridge/capture_check.hpp"
#include "tavro/common/bridge/web_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  const auto url = parse_http_url(text);
  if (url) {
    fuzz::require(url->scheme == "http" || url->scheme == "https", "scheme is http(s)");
    fuzz::require(!url->host.empty(), "a URL has a host");
  }
  (void)bridge::is_acceptable_capture_url(text);
  (void)bridge::is_admitted_origin(text);
  return 0;
}
