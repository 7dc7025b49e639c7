// One run of the native-messaging host: admit the calling extension, read one capture frame
// from the browser, check it, hand it sealed to the running application over loopback, wait
// for the sealed acknowledgement and answer the browser once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"

namespace tavro::native_host {

struct HostEnvironment {
  std::vector<std::string> arguments;  // with the program name first
  int input = 0;                       // the browser's frame arrives here
  int output = 1;                      // the reply goes here
  std::optional<std::string> home;     // HOME
  // Opened only when the flow gets that far.
  std::function<Keychain&()> keychain;
  std::function<std::uint64_t()> unix_seconds;
  // Bounds everything after the browser frame's header arrived: its body and the whole
  // exchange with the application.
  std::chrono::milliseconds run_deadline = bridge::kHostRunDeadline;
};

// Success once a reply frame (success or failure) has been written in full; a failure when
// no reply was written: the caller is refused, the browser's frame is unreadable or does not
// arrive whole within the deadline, or the reply could not be written. Input is read only
// after admission, and never past the frame. An exchange with the application that outlasts
// the deadline is answered BROWSER_CAPTURE_INVALID.
Status run(const HostEnvironment& environment);

// The reply frame for the browser: the little-endian length, then compact JSON with sorted
// keys and non-ASCII letters as they are: {"ok":true} or
// {"error":{"code":...,"message":...},"ok":false}. Nothing when it would exceed 1 MiB.
std::optional<std::vector<std::uint8_t>> reply_frame(const Status& outcome);

}  // namespace tavro::native_host
