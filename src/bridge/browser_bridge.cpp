/*
 * Runs the application's end of the browser bridge. start_browser_bridge opens a loopback
 * listener, stores a fresh key in the keychain, writes the port into the descriptor file, and then
 * starts one server thread over a shared State. The thread accepts one connection at a time and
 * applies the rate window. It then hands the connection to serve_connection, which reads, opens,
 * checks, deduplicates and delivers the request before sealing an acknowledgement. The handle and
 * the thread each hold State through a shared_ptr; stop sets the stopping flag and shuts the
 * listener to end the loop.
 */
#include "bridge/browser_bridge.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <utility>

#include "bridge/bridge_admission.hpp"
#include "bridge/browser_context.hpp"
#include "lib/crash/crash_handler.hpp"
#include "tavro/common/atomic_file.hpp"
#include "tavro/common/bridge/bridge_descriptor.hpp"
#include "tavro/common/bridge/bridge_errors.hpp"
#include "tavro/common/bridge/bridge_frame.hpp"
#include "tavro/common/bridge/bridge_key.hpp"
#include "tavro/common/bridge/capture_check.hpp"
#include "tavro/common/bridge/loopback_socket.hpp"
#include "tavro/common/bridge/unique_fd.hpp"
#include "tavro/common/clock.hpp"
#include "tavro/common/storage_errors.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::bridge {

// Shared by the BrowserBridge handle and the server thread; stopping is atomic because stop writes
// it from another thread while the loop reads it.
struct BrowserBridge::State {
  State(app::App& app_handle, UniqueFd listening, SecretBytes bridge_key,
        BridgeClocks bridge_clocks, std::chrono::milliseconds visibility)
      : app(app_handle),
        listener(std::move(listening)),
        key(std::move(bridge_key)),
        clocks(std::move(bridge_clocks)),
        visibility_timeout(visibility),
        rate(clocks.monotonic()) {}

  app::App& app;
  UniqueFd listener;
  SecretBytes key;
  BridgeClocks clocks;
  std::chrono::milliseconds visibility_timeout;
  // Must stay declared after clocks: the constructor starts the window from clocks.monotonic(),
  // and members are initialized in declaration order.
  RateWindow rate;
  // Request identifiers already served, with their send times, pruned by forget_old before each
  // freshness check.
  ReplayTable replay;
  std::atomic<bool> stopping{false};
};

namespace {

constexpr int kBacklog = 128;
constexpr std::chrono::milliseconds kAcceptRetryPause{50};

// Binds the loopback address with port 0 so the kernel picks a free port, which bound_port reads
// back. Every failure maps to the same bind error, and the UniqueFd closes the socket on early
// return.
Result<UniqueFd> open_listener() {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return bridge_bind_error();
  const int on = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return bridge_bind_error();
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), kBacklog) != 0) {
    return bridge_bind_error();
  }
  return listener;
}

// Reads back the port the kernel assigned; a non-IPv4 family or a port of 0 is reported as an
// invalid capture error rather than a bind error.
Result<std::uint16_t> bound_port(int listener) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sin_family != AF_INET || address.sin_port == 0) {
    return browser_capture_invalid_error();
  }
  return ntohs(address.sin_port);
}

// Steps of one connection after the rate limit; false is a refusal.
bool serve_connection(BrowserBridge::State& state, int connection, const Deadline& deadline) {
  // kRequestBodyMax bounds the frame before any decryption, and the shared deadline bounds the
  // read.
  auto frame = read_bridge_frame(connection, kRequestBodyMax, deadline);
  if (!frame) return false;
  // The opened plaintext lives only in wiped memory.
  auto plaintext = open_bridge_message(*frame, state.key);
  if (!plaintext) return false;
  auto request = read_bridge_request(as_text_view(*plaintext));
  if (!request) return false;

  // Each check refuses without a reason: the origin must be admitted, the request id must parse as
  // a UUID, and the capture must pass check_browser_capture.
  if (!is_admitted_origin(request->origin) || !parse_uuid(request->request_id) ||
      !check_browser_capture(request->capture)) {
    return false;
  }

  // One clock reading serves both pruning and the freshness test, so they agree on the current
  // second.
  const std::uint64_t now = state.clocks.unix_seconds();
  state.replay.forget_old(now);
  if (!is_fresh(request->sent_at, now)) return false;
  // Recorded before delivery, so that an identifier stays spent even if a later step fails.
  if (!state.replay.remember(request->request_id, request->sent_at)) return false;

  // Chosen per request: the workspace when it exists and is visible, otherwise the bar, which is
  // also the choice when the main thread does not answer in time.
  const std::string target(
      workspace_window_visible(state.app, state.visibility_timeout) ? kWorkspaceLabel : kBarLabel);
  // Acknowledged only once a window's page really has it.
  if (!emit_browser_context(state.app, target, request->capture, state.visibility_timeout)) {
    return false;
  }

  // The acknowledgement echoes the request id and is sealed with the same key; a failed write here
  // still counts as a refusal, though the page was already delivered.
  auto ack = write_ack({request->request_id, true});
  if (!ack) return false;
  auto sealed = seal_bridge_message(as_byte_view(*ack), state.key);
  if (!sealed) return false;
  return write_bridge_frame(connection, *sealed, deadline).ok();
}

// Each iteration's UniqueFd closes its connection when the iteration ends, including the continue
// after the rate check.
void serve_browser_bridge(BrowserBridge::State& state) {
  while (!state.stopping.load()) {
    UniqueFd connection(::accept4(state.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
      // A failed accept once stopping is set comes from stop() shutting the listener, so the loop
      // ends instead of retrying.
      if (state.stopping.load()) return;
      // Out of descriptors or memory: pause instead of spinning until it passes.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    // A connection accepted while stopping is closed unserved.
    if (state.stopping.load()) return;
    // One overall deadline from accept, besides the per-call time-outs, so that a client
    // sending a byte at a time cannot hold the only server thread for long.
    const Deadline deadline = std::chrono::steady_clock::now() + kServerConnectionDeadline;
    // Each single read or write is bounded by kServerIoTimeout; the deadline caps their total.
    set_socket_timeouts(connection.get(), kServerIoTimeout, kServerIoTimeout);
    if (!state.rate.admit(state.clocks.monotonic())) continue;  // closed unread
    // Shutting both directions before the close tells the client that no reply will come.
    if (!serve_connection(state, connection.get(), deadline)) {
      ::shutdown(connection.get(), SHUT_RDWR);
    }
  }
}

}  // namespace

// Steady time for the rate window and wall-clock Unix seconds for request age; tests pass their
// own clocks through BrowserBridgeSetup.
BridgeClocks system_bridge_clocks() {
  return {[] { return std::chrono::steady_clock::now(); }, [] { return unix_seconds_now(); }};
}

BrowserBridge::BrowserBridge(std::shared_ptr<State> state, std::uint16_t port)
    : state_(std::move(state)), port_(port) {}

// Detaching keeps std::thread's destructor from calling std::terminate on a joinable thread; the
// thread keeps State alive through its own shared_ptr.
BrowserBridge::~BrowserBridge() {
  if (thread_.joinable()) thread_.detach();
}

void BrowserBridge::stop() {
  // Returns at once when no thread was started or stop already joined it, so a second call does
  // nothing.
  if (!thread_.joinable()) return;
  state_->stopping.store(true);
  // Wakes the blocked accept; the loop then sees the flag.
  ::shutdown(state_->listener.get(), SHUT_RDWR);
  thread_.join();
}

Result<std::unique_ptr<BrowserBridge>> start_browser_bridge(app::App& app, Keychain& keychain,
                                                            BrowserBridgeSetup setup) {
  // Every early return below closes the listener and wipes the key through their owners.
  auto listener = open_listener();
  if (!listener) return std::move(listener).error();
  auto port = bound_port(listener->get());
  if (!port) return std::move(port).error();

  auto key = new_bridge_key();
  if (!key) return std::move(key).error();
  if (auto stored = store_bridge_key(keychain, *key); !stored) return std::move(stored).error();

  // setup.folders takes precedence over app_folders(); an empty result from either is FILE_IO.
  const auto folders = setup.folders ? setup.folders : app_folders();
  if (!folders) return file_io_error();
  // The descriptor holds only the version and the port; the key goes into the keychain.
  auto descriptor = write_descriptor({kDescriptorVersion, *port});
  if (!descriptor) return browser_capture_invalid_error();
  if (auto written =
          write_private_file_atomic(descriptor_path(*folders), as_byte_view(*descriptor));
      !written) {
    return file_io_error();
  }

  auto state =
      std::make_shared<BrowserBridge::State>(app, std::move(*listener), std::move(*key),
                                             std::move(setup.clocks), setup.visibility_timeout);
  auto bridge = std::make_unique<BrowserBridge>(state, *port);
  // A failure escaping the server goes through the crash handler like any thread's.
  bridge->thread_ = std::thread(
      [state] { crash::run_with_crash_guard([&state] { serve_browser_bridge(*state); }); });
  return bridge;
}

}  // namespace tavro::bridge
