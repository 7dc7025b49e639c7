// libFuzzer target: what a server gives the cloud bootstrap. The input is split at the first
// NUL into a content type and a body; the remainder is also tried as the typed address.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/bootstrap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view content_type = input.substr(0, split);
  const std::string_view body = split == std::string_view::npos ? "" : input.substr(split + 1);
  tavro::cloud::HeaderFields fields{{"Content-Type", std::string(content_type)}};
  (void)tavro::cloud::judge_bootstrap_head(200, fields, body.size());
  (void)tavro::cloud::check_bootstrap_body(body);
  (void)tavro::cloud::bootstrap_config_url(content_type);
  return 0;
}
