/*
 * Converts bridge records to and from compact JSON text: descriptors, browser captures, requests
 * that wrap a capture, and acks. Writers build ordered JSON in a fixed key order and dump it;
 * readers parse through parse_json_record with a RecordReader per type that lists the allowed
 * keys, reads each field, then reports through finish(). Each writer's key names must match its
 * reader's list exactly, including the camelCase capturedAt inside a capture and the snake_case
 * names of a request.
 */
#include "tavro/common/bridge/bridge_protocol.hpp"

#include <utility>

#include "tavro/common/bridge/bridge_errors.hpp"
#include "tavro/common/strict_json.hpp"

namespace tavro::bridge {
namespace {

// Records nest at most one level; a little room is left for the array form.
constexpr StrictJsonOptions kRecordJson{.max_depth = 4};

Result<std::string> dump_compact(const nlohmann::ordered_json& value) {
  try {
    // Indent -1 gives single-line output, ensure_ascii false keeps non-ASCII text raw, and the
    // strict handler throws on invalid UTF-8, which is caught below and becomes an invalid capture
    // error.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return browser_capture_invalid_error();
  }
}

Result<BrowserCapture> read_capture_value(const nlohmann::json& value) {
  RecordReader reader(value, "BrowserCapture",
                      {"version", "title", "url", "text", "capturedAt", "scope"});
  BrowserCapture capture;
  capture.version = reader.u8("version");
  capture.title = reader.string("title");
  capture.url = reader.string("url");
  capture.text = reader.string("text");
  capture.captured_at = reader.string("capturedAt");
  capture.scope = reader.string("scope");
  // The field reads above are not checked one by one; the outcome of all of them is taken from
  // finish().
  if (auto done = reader.finish(); !done) return std::move(done).error();
  return capture;
}

Result<BridgeRequest> read_request_value(const nlohmann::json& value) {
  RecordReader reader(value, "BridgeRequest", {"request_id", "sent_at", "origin", "capture"});
  BridgeRequest request;
  request.request_id = reader.string("request_id");
  request.sent_at = reader.u64("sent_at");
  request.origin = reader.string("origin");
  // The nested capture goes through read_capture_value, so it meets the same key list as a
  // standalone capture.
  request.capture = reader.required("capture", read_capture_value);
  if (auto done = reader.finish(); !done) return std::move(done).error();
  return request;
}

Result<Ack> read_ack_value(const nlohmann::json& value) {
  RecordReader reader(value, "Ack", {"request_id", "ok"});
  Ack ack;
  ack.request_id = reader.string("request_id");
  ack.ok = reader.boolean("ok");
  if (auto done = reader.finish(); !done) return std::move(done).error();
  return ack;
}

Result<Descriptor> read_descriptor_value(const nlohmann::json& value) {
  RecordReader reader(value, "Descriptor", {"version", "port"});
  Descriptor descriptor;
  descriptor.version = reader.u8("version");
  descriptor.port = reader.u16("port");
  if (auto done = reader.finish(); !done) return std::move(done).error();
  return descriptor;
}

// Any reader failure is one outward error: which rule failed is not told to the peer.
template <class Reader>
auto read_record(std::string_view text, Reader read)
    -> Result<strict_json_detail::ReadType<Reader>> {
  auto record = parse_json_record(text, read, kRecordJson);
  if (!record) return browser_capture_invalid_error();
  return record;
}

}  // namespace

nlohmann::ordered_json browser_capture_json(const BrowserCapture& capture) {
  // Shared by write_browser_capture and write_bridge_request, so a capture serialises the same
  // alone and nested.
  nlohmann::ordered_json value;
  value["version"] = capture.version;
  value["title"] = capture.title;
  value["url"] = capture.url;
  value["text"] = capture.text;
  value["capturedAt"] = capture.captured_at;
  value["scope"] = capture.scope;
  return value;
}

Result<std::string> write_descriptor(const Descriptor& descriptor) {
  nlohmann::ordered_json value;
  value["version"] = descriptor.version;
  value["port"] = descriptor.port;
  return dump_compact(value);
}

Result<std::string> write_browser_capture(const BrowserCapture& capture) {
  return dump_compact(browser_capture_json(capture));
}

Result<std::string> write_bridge_request(const BridgeRequest& request) {
  nlohmann::ordered_json value;
  value["request_id"] = request.request_id;
  // Written as an unsigned integer and read back with u64.
  value["sent_at"] = request.sent_at;
  value["origin"] = request.origin;
  value["capture"] = browser_capture_json(request.capture);
  return dump_compact(value);
}

Result<std::string> write_ack(const Ack& ack) {
  nlohmann::ordered_json value;
  value["request_id"] = ack.request_id;
  value["ok"] = ack.ok;
  return dump_compact(value);
}

// Only the JSON shape is checked here; load_descriptor_file checks the version and a non-zero port
// afterwards.
Result<Descriptor> read_descriptor(std::string_view text) {
  return read_record(text, read_descriptor_value);
}

Result<BrowserCapture> read_browser_capture(std::string_view text) {
  return read_record(text, read_capture_value);
}

Result<BridgeRequest> read_bridge_request(std::string_view text) {
  return read_record(text, read_request_value);
}

Result<Ack> read_ack(std::string_view text) { return read_record(text, read_ack_value); }

}  // namespace tavro::bridge
