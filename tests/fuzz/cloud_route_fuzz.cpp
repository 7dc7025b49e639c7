// libFuzzer target: the route allow-list with page-chosen service, method and path (split at
// NUL bytes). Whatever passes must go to the configured origin with the checked path, at most
// percent-encoded: anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/cloud_route.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/web_url_serialize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto take = [&input]() {
    const std::size_t end = input.find('\0');
    const std::string_view part = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return part;
  };
  const std::string_view service = take();
  const std::string_view method = take();
  const std::string_view path = input;
  tavro::app::NativeSettings settings;
  settings.api_url = "https://api.example.org/base";
  settings.supabase_url = "https://login.example.org";
  auto target = tavro::cloud::resolve_cloud_route(settings, service, path, method);
  if (!target.ok()) return 0;
  const std::string origin = tavro::ascii_origin(*target);
  if (origin != "https://api.example.org" && origin != "https://login.example.org") std::abort();
  const std::string_view route_path = path.substr(0, path.find('?'));
  if (target->path != tavro::percent_encode_url_path(route_path)) std::abort();
  const std::string href = tavro::serialize_url(*target);
  if (!href.starts_with(origin + "/")) std::abort();
  return 0;
}
