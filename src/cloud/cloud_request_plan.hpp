// The checks of a `cloud_request` before anything is sent, as a plain function of its
// arguments and the settings copy, so every refusal is tested without a network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/native_state.hpp"
#include "net/http_client.hpp"
#include "tavro/common/result.hpp"

namespace tavro::cloud {

inline constexpr std::size_t kRequestBodyLimit = 2'097'152;
inline constexpr std::size_t kHeaderValueLimit = 8'192;

struct CloudRequestArgs {
  std::string service;
  std::string path;
  std::string method;
  std::optional<std::string> expected_origin;
  std::optional<std::string> body;
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
};

// What goes out once every check passed.
struct CloudRequestPlan {
  std::string url;  // serialised absolute address
  net::HttpMethod method = net::HttpMethod::kGet;
  std::uint64_t limit = 0;
};

// The request-body limit, the route, the expected origin, the method and the headers, in
// this order. Header values with controls other than CR and LF pass here and are refused by
// the HTTP layer before sending.
Result<CloudRequestPlan> plan_cloud_request(const CloudRequestArgs& args,
                                            const app::NativeSettings& settings);

// The request-body limit alone: the first check, made before the settings are read.
Status check_request_body(const CloudRequestArgs& args);

}  // namespace tavro::cloud
