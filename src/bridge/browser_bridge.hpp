// The application's end of the browser bridge: a loopback listener on a port of the system's
// choosing, a fresh key in the keychain, the descriptor that tells the native-messaging host
// where to connect, and one server thread that takes one connection at a time.
//
// The thread reads one sealed request per connection, refuses everything that is not exactly
// what the admitted extension sends through the host (wrong key or use, bad record, failed
// check, stale or replayed request, too many connections), shows an accepted page as
// "tavro:browser-context" and answers it with a sealed acknowledgement. A refusal is never
// explained: the connection is shut down and closed without a reply. Every connection gets
// three seconds from accept in all, however slowly its client sends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "lib/app.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"

namespace tavro::bridge {

struct BridgeClocks {
  // Drives the rate window.
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  // Judges the age of requests, in whole Unix seconds.
  std::function<std::uint64_t()> unix_seconds;
};

BridgeClocks system_bridge_clocks();

struct BrowserBridgeSetup {
  // Where the descriptor goes; the application's folders from HOME when absent.
  std::optional<AppFolders> folders;
  BridgeClocks clocks = system_bridge_clocks();
  // Longest wait for the main thread to tell whether the workspace window is visible, and
  // again to hand the page to the window.
  std::chrono::milliseconds visibility_timeout{500};
};

class BrowserBridge {
 public:
  struct State;

  BrowserBridge(std::shared_ptr<State> state, std::uint16_t port);
  BrowserBridge(const BrowserBridge&) = delete;
  BrowserBridge& operator=(const BrowserBridge&) = delete;
  // Leaves the server running: it serves for the life of the process.
  ~BrowserBridge();

  std::uint16_t port() const { return port_; }

  // Stops accepting, lets the connection at hand finish and waits for the thread. The
  // application never stops its bridge; tests and orderly teardown do.
  void stop();

 private:
  friend Result<std::unique_ptr<BrowserBridge>> start_browser_bridge(app::App&, Keychain&,
                                                                     BrowserBridgeSetup);
  std::shared_ptr<State> state_;
  std::uint16_t port_;
  std::thread thread_;
};

// In order: listener (BRIDGE_BIND), its port (BROWSER_CAPTURE_INVALID), a new key
// (KEYCHAIN_UNAVAILABLE), the key into the keychain (KEYCHAIN_UNAVAILABLE), the descriptor
// written atomically into the application-data folder (FILE_IO; BROWSER_CAPTURE_INVALID when
// it cannot be written as JSON), then the server thread. A failure leaves nothing open and no
// key bytes in memory.
Result<std::unique_ptr<BrowserBridge>> start_browser_bridge(app::App& app, Keychain& keychain,
                                                            BrowserBridgeSetup setup = {});

}  // namespace tavro::bridge
