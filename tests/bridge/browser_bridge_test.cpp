/*
 * Integration tests that drive a running browser bridge through real loopback sockets. The fixture
 * sets up a fake platform with a visible bar window and a hidden workspace window, starts the
 * bridge with clocks the test moves by hand, and reads the bridge's key back from an in-memory
 * keychain. Each exchange seals a request, sends it as one frame from a second thread while the
 * test thread pumps the fake main loop, and opens the reply. The tests cover the published port
 * file, which window gets the page, silent refusals, frame length limits, request age, replay,
 * rate, the connection deadline, and a new key on each start.
 */
#include "bridge/browser_bridge.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "lib/runtime.hpp"
#include "platform/fake/fake_platform.hpp"
#include "tavro/common/bridge/bridge_frame.hpp"
#include "tavro/common/bridge/bridge_key.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/bridge/loopback_socket.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/sealed_container.hpp"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;

// The same instant serves as the server's Unix clock and as each request's default send time, so a
// default request is 0 s old.
constexpr std::uint64_t kNow = 1'714'557'600;

// The non-ASCII title and text show that UTF-8 reaches the event payload unchanged.
BrowserCapture sample_capture() {
  return {1,
          "Seite über Öl",
          "https://example.org/page",
          "Ausgewählter Text",
          "2024-05-01T10:00:00+02:00",
          "selection"};
}

// Uses the admitted origin, so a request fails only on the field a test changes.
BridgeRequest make_request(std::string id, std::uint64_t sent_at = kNow) {
  return {std::move(id), sent_at, std::string(kAdmittedOrigin), sample_capture()};
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the client saw: the opened reply, or nothing when the server closed without one.
using Reply = std::optional<std::string>;

class BrowserBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests out of each other's
    // folders; remove_all clears anything left by an earlier run.
    dir_ = std::filesystem::temp_directory_path() /
           ("tavro-bridge-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    folders_ = AppFolders{dir_ / "data", dir_ / "cache", dir_ / "logs"};
    // The bridge routes a page by whether the workspace is visible. So the workspace is created
    // invisible and, after a pump, also hidden explicitly.
    ASSERT_TRUE(platform_.create_window({.label = "bar", .url = "index.html?window=bar"}).ok());
    ASSERT_TRUE(
        platform_
            .create_window(
                {.label = "workspace", .url = "index.html?window=workspace", .visible = false})
            .ok());
    platform_.pump();
    ASSERT_TRUE(platform_.hide_window("workspace").ok());
  }

  void TearDown() override {
    // The bridge is stopped before its data folder is removed.
    if (bridge_) bridge_->stop();
    std::filesystem::remove_all(dir_);
  }

  BrowserBridgeSetup setup() {
    BrowserBridgeSetup setup;
    setup.folders = folders_;
    // Both clocks read atomics, so a test can add to monotonic_ (in seconds) or unix_ on its own
    // thread while the server thread reads them.
    setup.clocks.monotonic = [this] {
      return std::chrono::steady_clock::time_point{} + std::chrono::seconds(monotonic_.load());
    };
    setup.clocks.unix_seconds = [this] { return unix_.load(); };
    return setup;
  }

  void start() {
    // The key is read back from the keychain after start, because the bridge stores a fresh key
    // there and requests must be sealed with it.
    auto bridge = start_browser_bridge(app_, keychain_, setup());
    ASSERT_TRUE(bridge.ok()) << bridge.error().message;
    bridge_ = std::move(*bridge);
    auto key = load_bridge_key(keychain_);
    ASSERT_TRUE(key.ok());
    key_.assign(key->begin(), key->end());
  }

  // Runs `client` on another thread while this one acts as the main thread, as the server
  // asks the main thread about window visibility.
  template <class Fn>
  auto on_client_thread(Fn client) {
    // Pumping stops once the client's future is ready or after 20 s, and the extra pump runs any
    // work posted just before the client finished.
    auto done = std::async(std::launch::async, std::move(client));
    EXPECT_TRUE(
        platform_.pump_until([&] { return done.wait_for(0s) == std::future_status::ready; }, 20s));
    platform_.pump();
    return done.get();
  }

  Reply exchange_bytes(ByteView frame_body) {
    // The bytes are copied into a vector so the client thread owns them and does not depend on the
    // caller's buffer.
    std::vector<std::uint8_t> body(frame_body.begin(), frame_body.end());
    const auto port = bridge_->port();
    return on_client_thread([port, body]() -> Reply {
      auto socket = connect_loopback(port, 2000ms);
      // A failed connect, write or read all give nullopt, so a server that closes without replying
      // reads the same as a refusal.
      if (!socket) return std::nullopt;
      set_socket_timeouts(socket->get(), 5000ms, 5000ms);
      if (!write_bridge_frame(socket->get(), body)) return std::nullopt;
      auto reply = read_bridge_frame(socket->get(), kReplyBodyReadMax);
      if (!reply) return std::nullopt;
      return std::string(reply->begin(), reply->end());
    });
  }

  Reply exchange(const std::string& plaintext, ByteView key, std::string_view use) {
    // The key and use are parameters so tests can seal with a wrong key or associated data; the
    // reply is opened with that same key and use.
    auto sealed = seal_container(as_byte_view(plaintext), key, as_byte_view(use));
    EXPECT_TRUE(sealed.ok());
    auto reply = exchange_bytes(*sealed);
    if (!reply) return std::nullopt;
    auto opened = open_container(as_byte_view(*reply), key, as_byte_view(use));
    EXPECT_TRUE(opened.ok());
    if (!opened) return std::nullopt;
    return std::string(opened->begin(), opened->end());
  }

  Reply send(const BridgeRequest& request) {
    return exchange(*write_bridge_request(request), key_, kBridgeAssociatedData);
  }

  std::filesystem::path dir_;
  AppFolders folders_;
  platform::FakePlatform platform_;
  std::unique_ptr<app::Runtime> runtime_ = app::make_thread_runtime();
  app::App app_{platform_, *runtime_};
  InMemoryKeychain keychain_;
  std::atomic<std::int64_t> monotonic_{1000};
  std::atomic<std::uint64_t> unix_{kNow};
  std::unique_ptr<BrowserBridge> bridge_;
  std::vector<std::uint8_t> key_;
};

TEST_F(BrowserBridgeTest, PublishesPortAndFreshKey) {
  start();
  // The file holds only the version and the port, in compact JSON, and its mode must be owner read
  // and write only.
  const auto path = folders_.data / "native-bridge.json";
  EXPECT_EQ(file_text(path), R"({"version":1,"port":)" + std::to_string(bridge_->port()) + "}");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(keychain_.peek("native-bridge-key")->size(), 44u);
}

TEST_F(BrowserBridgeTest, AcceptedPageGoesToTheBarWhileTheWorkspaceIsHidden) {
  start();
  const std::string id = "2f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d";
  // The acknowledgement echoes the request id and carries ok, and the single event goes to the bar
  // because the workspace is hidden.
  EXPECT_EQ(send(make_request(id)), R"({"request_id":")" + id + R"(","ok":true})");
  const auto bar = platform_.events("bar");
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].event, "tavro:browser-context");
  EXPECT_EQ(bar[0].payload_json,
            R"({"version":1,"title":"Seite über Öl","url":"https://example.org/page",)"
            R"("text":"Ausgewählter Text","capturedAt":"2024-05-01T10:00:00+02:00",)"
            R"("scope":"selection"})");
  EXPECT_TRUE(platform_.events("workspace").empty());

  // Once the workspace is shown, the next page goes to it and the bar gets nothing.
  ASSERT_TRUE(platform_.show_window("workspace").ok());
  platform_.clear_events();
  // The identifier is echoed as received, whatever its UUID spelling.
  const std::string braced = "{2F1C9A57-3D4E-4B7A-9C1D-0E2F3A4B5C6D}";
  EXPECT_EQ(send(make_request(braced)), R"({"request_id":")" + braced + R"(","ok":true})");
  EXPECT_EQ(platform_.events("workspace").size(), 1u);
  EXPECT_TRUE(platform_.events("bar").empty());
}

TEST_F(BrowserBridgeTest, AcknowledgesOnlyWhatAPageWasHanded) {
  start();
  // The target window cannot take the event: the browser is not told "ok".
  platform_.fail_window_operations("bar");
  // When handing the page to the bar fails, the server closes without an acknowledgement.
  EXPECT_EQ(send(make_request("3f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d")), std::nullopt);
  platform_.fail_window_operations("bar", false);

  // The main thread does not get to it in time (nothing pumps here): no acknowledgement, and
  // the page does not get it later either.
  const auto sealed = seal_container(
      as_byte_view(*write_bridge_request(make_request("4f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d"))),
      key_, as_byte_view(kBridgeAssociatedData));
  ASSERT_TRUE(sealed.ok());
  const auto port = bridge_->port();
  // Nothing pumps while this client waits, so the server never gets the main thread's answer and
  // the client's read fails.
  auto client = std::async(std::launch::async, [port, body = *sealed]() -> bool {
    auto socket = connect_loopback(port, 2000ms);
    if (!socket) return false;
    set_socket_timeouts(socket->get(), 5000ms, 5000ms);
    if (!write_bridge_frame(socket->get(), body)) return false;
    return read_bridge_frame(socket->get(), kReplyBodyReadMax).ok();
  });
  EXPECT_FALSE(client.get());
  // This pump runs whatever the server left queued, and the empty event lists show that the page
  // is not delivered late.
  platform_.pump();
  EXPECT_TRUE(platform_.events("bar").empty());
  EXPECT_TRUE(platform_.events("workspace").empty());
}

TEST_F(BrowserBridgeTest, RefusesWithoutReplyOrEvent) {
  start();
  // A key of 32 repeated bytes that differs from the bridge's key, sealing a request that is
  // otherwise good.
  std::vector<std::uint8_t> old_key(32, 0x5A);
  const std::string good =
      *write_bridge_request(make_request("6f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d"));

  auto request = [](auto change) {
    auto r = make_request("7f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d");
    change(r);
    return *write_bridge_request(r);
  };
  EXPECT_EQ(exchange(good, old_key, kBridgeAssociatedData), std::nullopt) << "earlier key";
  EXPECT_EQ(exchange(good, key_, "file-origin-v1"), std::nullopt) << "other use";
  // Valid JSON that has only a request id is also refused.
  EXPECT_EQ(exchange(R"({"request_id":"x"})", key_, kBridgeAssociatedData), std::nullopt);
  EXPECT_EQ(exchange(request([](BridgeRequest& r) {
                       r.origin = "chrome-extension://oliefakockbmfonffhbdecmdjghncigm";
                     }),
                     key_, kBridgeAssociatedData),
            std::nullopt)
      << "origin without the trailing slash";
  EXPECT_EQ(exchange(request([](BridgeRequest& r) {
                       r.origin = "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/";
                     }),
                     key_, kBridgeAssociatedData),
            std::nullopt)
      << "other extension";
  EXPECT_EQ(exchange(request([](BridgeRequest& r) { r.request_id = "not-a-uuid"; }), key_,
                     kBridgeAssociatedData),
            std::nullopt);
  EXPECT_EQ(exchange(request([](BridgeRequest& r) {
                       // One byte too long, per the message below; everything else in the request
                       // is valid.
                       r.capture.captured_at = "2024-05-01T10:00:00.12345678901234567890Z";
                     }),
                     key_, kBridgeAssociatedData),
            std::nullopt)
      << "capturedAt of 41 bytes";
  EXPECT_EQ(exchange(request([](BridgeRequest& r) { r.capture.url = "file:///etc/passwd"; }), key_,
                     kBridgeAssociatedData),
            std::nullopt);
  // Pumping first makes sure any event a refusal might have posted would show up.
  platform_.pump();
  EXPECT_TRUE(platform_.events("bar").empty());
  EXPECT_TRUE(platform_.events("workspace").empty());

  // None of the refusals spent the identifier or stopped the loop.
  EXPECT_TRUE(send(make_request("7f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d")).has_value());
}

TEST_F(BrowserBridgeTest, FrameLengthsOutsideTheLimitAreRefusedUnread) {
  start();
  // 0 and 1,048,577 lie just outside the accepted range. The second is one byte more than
  // 1,048,576.
  for (const std::uint32_t length : {0u, 1'048'577u}) {
    const auto port = bridge_->port();
    const bool closed = on_client_thread([port, length] {
      auto socket = connect_loopback(port, 2000ms);
      if (!socket) return false;
      const auto header = encode_frame_length(length);
      write_all(socket->get(), header);
      char byte;
      // The server closes at once rather than waiting for a body.
      set_socket_timeouts(socket->get(), 2500ms, 2500ms);
      // A recv of 0, or an error other than EAGAIN, means the server closed. EAGAIN would mean the
      // 2.5 s timeout ran out while the socket was still open.
      return ::recv(socket->get(), &byte, 1, 0) <= 0 && errno != EAGAIN;
    });
    EXPECT_TRUE(closed) << length;
  }
}

TEST_F(BrowserBridgeTest, AgeOfRequests) {
  start();
  struct Case {
    std::int64_t offset;
    bool accepted;
  };
  int n = 0;
  // The cases differ in one second on each side of the 30 s and 5 s limits. Each request gets its
  // own id, so a replay refusal cannot hide an age result.
  for (const Case c : {Case{-31, false}, Case{6, false}, Case{-30, true}, Case{5, true}}) {
    const std::string id = "00000000-0000-4000-8000-00000000000" + std::to_string(n++);
    const auto reply = send(make_request(id, static_cast<std::uint64_t>(kNow + c.offset)));
    EXPECT_EQ(reply.has_value(), c.accepted) << c.offset;
  }
}

TEST_F(BrowserBridgeTest, ReplayedRequestIsRefused) {
  start();
  const auto request = make_request("3f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d");
  EXPECT_TRUE(send(request).has_value());
  // Twenty seconds later the id is still remembered, so the second send gets no reply and only one
  // bar event exists.
  unix_ += 20;
  EXPECT_FALSE(send(request).has_value());
  platform_.pump();
  EXPECT_EQ(platform_.events("bar").size(), 1u);
}

TEST_F(BrowserBridgeTest, SixtyFirstConnectionInAWindowIsClosedUnread) {
  start();
  const auto port = bridge_->port();
  // Sixty connections that send nothing and close: each one counts.
  for (int i = 0; i < 60; ++i) {
    // Each connection only opens and closes, yet each still uses up a place in the rate window.
    on_client_thread([port] { return connect_loopback(port, 2000ms).ok(); });
  }
  const auto request = make_request("4f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d");
  EXPECT_FALSE(send(request).has_value());
  // Moving the monotonic clock 61 s forward gets past the 60 s window, so the next connection
  // starts a new one.
  monotonic_ += 61;
  // The refused request was never read, so its identifier is still unspent.
  EXPECT_TRUE(send(request).has_value());
}

TEST_F(BrowserBridgeTest, TricklingClientIsCutAtTheConnectionDeadline) {
  start();
  const auto port = bridge_->port();
  const auto start_time = std::chrono::steady_clock::now();
  const bool cut = on_client_thread([port] {
    auto socket = connect_loopback(port, 2000ms);
    if (!socket) return false;
    // The header promises 1000 bytes, so the server waits for a body that arrives one byte every
    // 200 ms.
    const auto header = encode_frame_length(1000);
    if (!write_all(socket->get(), header)) return false;
    // One byte every 200 ms would take 200 s for the whole body.
    for (int i = 0; i < 1000; ++i) {
      std::this_thread::sleep_for(200ms);
      const std::uint8_t byte = 'x';
      // A send that fails, or a socket that becomes readable, means the server closed the
      // connection.
      if (::send(socket->get(), &byte, 1, MSG_NOSIGNAL) != 1) return true;
      pollfd entry{socket->get(), POLLIN, 0};
      if (::poll(&entry, 1, 0) > 0) return true;  // closed by the server
    }
    return false;
  });
  EXPECT_TRUE(cut);
  // The cut must come within 8 s, and the bridge must still answer a new request afterwards.
  EXPECT_LT(std::chrono::steady_clock::now() - start_time, 8s);
  EXPECT_TRUE(send(make_request("5f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d")).has_value());
}

TEST_F(BrowserBridgeTest, ClientLeavingBeforeTheAcknowledgementHarmsNothing) {
  start();
  const auto port = bridge_->port();
  auto sealed = *seal_bridge_message(
      as_byte_view(*write_bridge_request(make_request("8f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d"))),
      key_);
  // The client sends a full sealed frame and disconnects at once; the int return exists only
  // because on_client_thread hands back the closure's result.
  on_client_thread([port, sealed] {
    auto socket = connect_loopback(port, 2000ms);
    if (socket) {
      EXPECT_TRUE(write_bridge_frame(socket->get(), sealed).ok());
    }
    return 0;  // closes at once, before any reply
  });
  // Success here shows the early disconnect left the server loop running.
  EXPECT_TRUE(send(make_request("9f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d")).has_value());
}

TEST_F(BrowserBridgeTest, NewStartMakesRequestsOfTheEarlierRunFail) {
  start();
  const auto old_key = key_;
  // The first bridge is stopped and destroyed before the second starts, and the keychain is
  // reloaded to get the second bridge's key.
  bridge_->stop();
  bridge_.reset();
  start();
  EXPECT_NE(old_key, key_);
  const std::string request =
      *write_bridge_request(make_request("af1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d"));
  // A request sealed with the earlier run's key is refused, while the same request under the
  // current key is accepted.
  EXPECT_FALSE(exchange(request, old_key, kBridgeAssociatedData).has_value());
  EXPECT_TRUE(exchange(request, key_, kBridgeAssociatedData).has_value());
}

TEST_F(BrowserBridgeTest, StartFailuresAreReported) {
  // When storing the key fails, start reports KEYCHAIN_UNAVAILABLE and no bridge is returned.
  keychain_.set_failing(InMemoryKeychain::Operation::kStore, true);
  auto failed = start_browser_bridge(app_, keychain_, setup());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "KEYCHAIN_UNAVAILABLE");
  keychain_.set_failing(InMemoryKeychain::Operation::kStore, false);

  // The data folder cannot be made: a file stands where a folder should be.
  std::filesystem::create_directories(dir_);
  std::ofstream(dir_ / "blocker") << "x";
  auto setup_blocked = setup();
  // folders is optional in the setup, so the data path is set through it; making that folder under
  // a regular file fails with FILE_IO.
  setup_blocked.folders->data = dir_ / "blocker" / "data";
  auto no_folder = start_browser_bridge(app_, keychain_, setup_blocked);
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().code, "FILE_IO");
}

}  // namespace
}  // namespace tavro::bridge
