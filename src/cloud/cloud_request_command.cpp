/*
 * The two page commands of the cloud transport. cloud_request reads its arguments and checks the
 * body size. It then takes a settings snapshot and lets plan_cloud_request fix method, URL and
 * reply limit, runs the exchange through run_blocking_call, and returns the reply as JSON.
 * read_cloud_bootstrap accepts only the "workspace" window, derives the config address from the
 * typed API address, and fetches it with the bootstrap head and body checks. Each step returns its
 * error at once, so a later step runs only after every earlier one passed.
 */
#include "cloud/cloud_request_command.hpp"

#include "cloud/bootstrap.hpp"
#include "cloud/cloud_errors.hpp"
#include "cloud/cloud_http.hpp"
#include "cloud/cloud_request_plan.hpp"
#include "cloud/cloud_route.hpp"
#include "store/blocking_call.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::cloud {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Any non-string member rejects the whole argument. Pairs follow nlohmann::json's iteration order,
// which is sorted by key for its default object type.
app::ReadResult<Headers> read_headers_arg(const nlohmann::json& value) {
  if (!value.is_object()) return app::expected("an object of texts", value);
  Headers headers;
  for (const auto& [name, text] : value.items()) {
    if (!text.is_string()) return app::expected("a string", text);
    headers.emplace_back(name, text.get<std::string>());
  }
  return headers;
}

Result<CloudResponse> run_cloud_request(const CloudRequestArgs& args,
                                        const CloudRequestPlan& plan) {
  // These views refer to strings inside args.headers, so args must stay alive until perform_http
  // returns.
  std::vector<net::HttpHeaderView> headers;
  if (args.headers) {
    for (const auto& [name, value] : *args.headers) headers.push_back({name, value});
  }
  net::HttpRequest request;
  request.method = plan.method;
  request.url = plan.url;
  request.headers = headers;
  if (args.body) {
    request.body = *args.body;
    request.has_body = true;
  }
  // No head judge here, so any status, errors included, comes back to the page with its body; only
  // the plan's size limit can stop the reply early.
  CollectingSink sink(plan.limit, response_size_error(plan.limit));
  const net::HttpOutcome outcome =
      net::perform_http(build_cloud_http_client(), request, sink, nullptr);
  if (auto failure = exchange_failure(outcome, sink)) return std::move(*failure);
  // The body is checked as a whole after the exchange; one invalid byte turns the reply into
  // RESPONSE_FORMAT.
  if (!is_valid_utf8(sink.body())) return errors::response_format();
  // Only the four filtered headers go back, and the status is narrowed to 16 bits.
  return CloudResponse{static_cast<std::uint16_t>(sink.status()), copy_reply_headers(sink.fields()),
                       std::move(sink.body())};
}

Result<CloudResponse> run_bootstrap(const std::string& url) {
  const std::array<net::HttpHeaderView, 1> headers{{{"Accept", "application/json"}}};
  net::HttpRequest request;
  request.method = net::HttpMethod::kGet;
  request.url = url;
  request.headers = headers;
  net::HttpClientConfig config = build_cloud_http_client();
  config.total_timeout = kBootstrapDeadline;
  // The size error and the head judge are the bootstrap ones, so an oversized reply reports
  // BOOTSTRAP_SIZE rather than RESPONSE_SIZE.
  CollectingSink sink(kBootstrapLimit, errors::bootstrap_size(), &judge_bootstrap_head);
  const net::HttpOutcome outcome = net::perform_http(config, request, sink, nullptr);
  if (auto failure = exchange_failure(outcome, sink)) return std::move(*failure);
  if (auto checked = check_bootstrap_body(sink.body()); !checked) {
    return std::move(checked).error();
  }
  CloudResponse response{static_cast<std::uint16_t>(sink.status()), {}, std::move(sink.body())};
  // This relies on judge_bootstrap_head, which stops any head without a content type. The value
  // goes back as received, with no other reply header.
  response.headers.emplace_back("content-type", *find_field(sink.fields(), "content-type"));
  return response;
}

}  // namespace

app::CommandOutcome cloud_request(app::CommandCall& call) {
  const app::CommandArgs& args = call.args();
  CloudRequestArgs request;
  {
    // Arguments are read in a fixed order, and the first one missing or of the wrong type is the
    // rejection returned.
    auto service = args.required<std::string>("service");
    if (!service) return std::move(service).rejection();
    request.service = std::move(*service);
    auto path = args.required<std::string>("path");
    if (!path) return std::move(path).rejection();
    request.path = std::move(*path);
    auto method = args.required<std::string>("method");
    if (!method) return std::move(method).rejection();
    request.method = std::move(*method);
    auto expected_origin = args.optional<std::string>("expectedOrigin");
    if (!expected_origin) return std::move(expected_origin).rejection();
    request.expected_origin = std::move(*expected_origin);
    auto body = args.optional<std::string>("body");
    if (!body) return std::move(body).rejection();
    request.body = std::move(*body);
    auto headers = args.optional("headers", read_headers_arg);
    if (!headers) return std::move(headers).rejection();
    request.headers = std::move(*headers);
  }

  // The body limit comes before anything else, the settings included.
  if (auto checked = check_request_body(request); !checked) return std::move(checked).error();
  app::App& app = call.app();
  // The settings are read only after the body check.
  auto settings = settings_snapshot(app);
  if (!settings) return std::move(settings).error();
  auto plan = plan_cloud_request(request, *settings);
  if (!plan) return std::move(plan).error();

  // request and plan are captured by reference, so both must stay valid while the blocking call
  // runs.
  auto response = store::run_blocking_call(
      app, [&request, &plan]() { return run_cloud_request(request, *plan); });
  if (!response) return std::move(response).error();
  return write_cloud_response(*response);
}

app::CommandOutcome read_cloud_bootstrap(app::CommandCall& call) {
  auto api_url = call.args().required<std::string>("apiUrl");
  if (!api_url) return std::move(api_url).rejection();
  // The API address is read before the window check, so a missing apiUrl is rejected even from
  // another window.
  if (call.window_label() != "workspace") return errors::bootstrap_denied();
  auto url = bootstrap_config_url(*api_url);
  if (!url) return std::move(url).error();
  auto response = store::run_blocking_call(call.app(), [&url]() { return run_bootstrap(*url); });
  if (!response) return std::move(response).error();
  return write_cloud_response(*response);
}

}  // namespace tavro::cloud
