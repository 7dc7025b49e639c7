// What the native-messaging host and the application's bridge server agree on: the admitted
// extension, the descriptor file that tells the host the application's port, the four JSON
// records, the limits and the time-outs. Both programs compile this one definition.
//
// Records are written as compact JSON with their members in declared order and read
// strictly: exactly the record's keys, each once, in any order (or a JSON array of the values
// in declared order), nothing but white space after the value, numbers that fit the field.
// Every reader failure is BROWSER_CAPTURE_INVALID.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/sealed_container.hpp"

namespace tavro::bridge {

// The one browser extension allowed to send pages; compared byte for byte.
inline constexpr std::string_view kAdmittedOrigin =
    "chrome-extension://oliefakockbmfonffhbdecmdjghncigm/";

// In the application-data folder; written by the application at each start.
inline constexpr std::string_view kDescriptorFileName = "native-bridge.json";
inline constexpr std::uint8_t kDescriptorVersion = 1;
inline constexpr std::size_t kDescriptorMaxBytes = 1'024;

// The bridge key: 32 random bytes, canonical base64 in the keychain, new at every start.
inline constexpr std::string_view kBridgeKeyAccount = keychain_accounts::kNativeBridgeKey;
inline constexpr std::size_t kBridgeKeySize = 32;
inline constexpr std::string_view kBridgeAssociatedData = sealed_use::kNativeBridge;

// Frame bodies on the loopback connection.
inline constexpr std::size_t kRequestBodyMax =
    1'048'576;  // read by the server, written by the host
inline constexpr std::size_t kReplyBodyWriteMax = 1'048'576;  // written by the server
inline constexpr std::size_t kReplyBodyReadMax = 2'048;       // read by the host
// Frames between the browser and the host.
inline constexpr std::size_t kBrowserMessageMax = 1'048'576;
inline constexpr std::size_t kBrowserReplyMax = 1'048'576;

inline constexpr std::chrono::seconds kServerIoTimeout{3};
// Everything a connection may take from accept to the reply; a client that trickles bytes
// cannot hold the single server thread longer than this.
inline constexpr std::chrono::seconds kServerConnectionDeadline{3};
inline constexpr std::chrono::seconds kHostConnectTimeout{2};
inline constexpr std::chrono::seconds kHostIoTimeout{3};
// The host's whole run once the browser's frame began to arrive: reading its body, and the
// exchange with the application (connect, request, acknowledgement). The per-call time-outs
// alone would let a peer that trickles bytes hold the host for hours.
inline constexpr std::chrono::seconds kHostRunDeadline = kHostConnectTimeout + 2 * kHostIoTimeout;

// Capture limits.
inline constexpr std::uint8_t kCaptureVersion = 1;
inline constexpr std::size_t kTitleMaxChars = 240;
inline constexpr std::size_t kUrlMaxBytes = 2'048;
inline constexpr std::size_t kTextMaxChars = 100'000;
inline constexpr std::size_t kCapturedAtMaxBytes = 40;
inline constexpr std::string_view kScopeSelection = "selection";
inline constexpr std::string_view kScopeAccessiblePage = "accessible-page";

struct Descriptor {
  std::uint8_t version = kDescriptorVersion;
  std::uint16_t port = 0;
  bool operator==(const Descriptor&) const = default;
};

// A page or selection from the browser.
struct BrowserCapture {
  std::uint8_t version = kCaptureVersion;
  std::string title;
  std::string url;
  std::string text;
  std::string captured_at;  // "capturedAt"
  std::string scope;
  bool operator==(const BrowserCapture&) const = default;
};

// Host → application.
struct BridgeRequest {
  std::string request_id;
  std::uint64_t sent_at = 0;  // Unix seconds of the host's clock
  std::string origin;
  BrowserCapture capture;
  bool operator==(const BridgeRequest&) const = default;
};

// Application → host; a refused request gets none.
struct Ack {
  std::string request_id;
  bool ok = true;
  bool operator==(const Ack&) const = default;
};

// Writers: compact JSON, declared member order. BROWSER_CAPTURE_INVALID only for text that
// is not UTF-8 (records read from JSON always are).
Result<std::string> write_descriptor(const Descriptor& descriptor);
Result<std::string> write_browser_capture(const BrowserCapture& capture);
Result<std::string> write_bridge_request(const BridgeRequest& request);
Result<std::string> write_ack(const Ack& ack);

// The capture as a JSON value, for event payloads.
nlohmann::ordered_json browser_capture_json(const BrowserCapture& capture);

// Strict readers. They check the record's shape and types only; what the values mean is
// checked by check_browser_capture and the descriptor loader.
Result<Descriptor> read_descriptor(std::string_view text);
Result<BrowserCapture> read_browser_capture(std::string_view text);
Result<BridgeRequest> read_bridge_request(std::string_view text);
Result<Ack> read_ack(std::string_view text);

}  // namespace tavro::bridge
