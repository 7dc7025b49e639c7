#include "bridge/host_flow.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "tavro/common/app_folders.hpp"
#include "tavro/common/bridge/bridge_descriptor.hpp"
#include "tavro/common/bridge/bridge_errors.hpp"
#include "tavro/common/bridge/bridge_frame.hpp"
#include "tavro/common/bridge/bridge_key.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/bridge/capture_check.hpp"
#include "tavro/common/bridge/loopback_socket.hpp"
#include "tavro/common/storage_errors.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::native_host {
namespace {

using bridge::browser_capture_invalid_error;

// Steps after the capture frame is read; every failure here is answered to the browser.
Status deliver(const HostEnvironment& environment, std::string_view message,
               std::chrono::steady_clock::time_point deadline) {
  auto capture = bridge::read_browser_capture(message);
  if (!capture) return std::move(capture).error();
  if (auto checked = bridge::check_browser_capture(*capture); !checked) {
    return std::move(checked).error();
  }

  if (!environment.home) return file_io_error();
  const auto folders = app_folders_for_home(*environment.home);
  if (!folders) return file_io_error();
  auto descriptor = bridge::load_descriptor_file(bridge::descriptor_path(*folders));
  if (!descriptor) return std::move(descriptor).error();

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  auto connection = bridge::connect_loopback(
      descriptor->port,
      std::min(std::chrono::duration_cast<std::chrono::milliseconds>(bridge::kHostConnectTimeout),
               std::max(left, std::chrono::milliseconds(0))));
  if (!connection) return std::move(connection).error();
  const auto io_timeout =
      std::chrono::duration_cast<std::chrono::milliseconds>(bridge::kHostIoTimeout);
  if (!bridge::set_socket_timeouts(connection->get(), io_timeout, io_timeout)) {
    return browser_capture_invalid_error();
  }

  // Wiped when it goes out of scope, on every path.
  auto key = bridge::load_bridge_key(environment.keychain());
  if (!key) return std::move(key).error();

  auto request_id = new_uuid_v4_text();
  if (!request_id) return keychain_unavailable_error();  // no randomness
  bridge::BridgeRequest request{*request_id, environment.unix_seconds(),
                                std::string(bridge::kAdmittedOrigin), std::move(*capture)};
  auto request_json = bridge::write_bridge_request(request);
  if (!request_json) return browser_capture_invalid_error();
  auto sealed = bridge::seal_bridge_message(as_byte_view(*request_json), *key);
  if (!sealed) return std::move(sealed).error();
  if (auto sent = bridge::write_bridge_frame(connection->get(), *sealed, deadline); !sent) {
    return std::move(sent).error();
  }

  // The per-receive time-out alone would let an application trickling a byte now and then
  // hold the host for as long as it likes.
  auto reply = bridge::read_bridge_frame(connection->get(), bridge::kReplyBodyReadMax, deadline);
  if (!reply) return std::move(reply).error();
  auto opened = bridge::open_bridge_message(*reply, *key);
  if (!opened) return std::move(opened).error();
  auto ack = bridge::read_ack(as_text_view(*opened));
  if (!ack) return std::move(ack).error();
  if (ack->request_id != request.request_id || !ack->ok) return browser_capture_invalid_error();
  return Ok{};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> reply_frame(const Status& outcome) {
  // nlohmann::json keeps object keys sorted, as the browser side expects.
  nlohmann::json reply;
  if (outcome) {
    reply["ok"] = true;
  } else {
    reply["error"] = {{"code", std::string(outcome.error().code)},
                      {"message", outcome.error().message}};
    reply["ok"] = false;
  }
  std::string text;
  try {
    text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (text.size() > bridge::kBrowserReplyMax) return std::nullopt;
  const auto header = bridge::encode_frame_length(static_cast<std::uint32_t>(text.size()));
  std::vector<std::uint8_t> frame(header.begin(), header.end());
  frame.insert(frame.end(), text.begin(), text.end());
  return frame;
}

Status run(const HostEnvironment& environment) {
  // Admission comes before anything is read from the browser.
  if (environment.arguments.size() < 2) return browser_capture_invalid_error();
  if (!bridge::is_admitted_origin(environment.arguments[1])) {
    return bridge::extension_denied_error();
  }

  // Exactly one frame: the browser keeps the pipe open, so nothing may wait for its end. The
  // browser sends when it sends; once the header is here, the rest of the run has one deadline.
  auto length = bridge::read_frame_length(environment.input, bridge::kBrowserMessageMax);
  if (!length) return std::move(length).error();
  const auto deadline = std::chrono::steady_clock::now() + environment.run_deadline;
  auto message = bridge::read_frame_body(environment.input, *length, deadline);
  if (!message) return std::move(message).error();

  const Status outcome = deliver(
      environment,
      std::string_view(reinterpret_cast<const char*>(message->data()), message->size()), deadline);

  auto frame = reply_frame(outcome);
  if (!frame || !bridge::write_all(environment.output, *frame)) {
    return browser_capture_invalid_error();
  }
  return Ok{};
}

}  // namespace tavro::native_host
