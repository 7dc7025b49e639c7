// The host's flow against the application's real bridge server and against scripted peers.
#include "bridge/host_flow.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/browser_bridge.hpp"
#include "lib/runtime.hpp"
#include "native-host/host_test_support.hpp"
#include "platform/fake/fake_platform.hpp"
#include "tavro/common/bridge/bridge_key.hpp"
#include "tavro/common/bridge/unique_fd.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/sealed_container.hpp"

namespace tavro::native_host {
namespace {

using namespace std::chrono_literals;
using bridge::UniqueFd;
using namespace testing_support;

// Fixed clock value the host stamps requests with; tests give the application the same value or a
// shifted one to make a request fresh or stale.
constexpr std::uint64_t kNow = 1'714'557'600;

struct FlowRun {
  // Whether run returned ok, whatever it wrote.
  bool replied = false;
  std::string output;
  // Time spent inside run alone, used to check deadlines and time-outs.
  std::chrono::steady_clock::duration took{};
};

// Runs the flow with the browser's frame on a pipe that stays open, as a browser keeps it.
FlowRun run_flow(const std::string& input, const std::string& home, Keychain& keychain,
                 std::chrono::milliseconds deadline = bridge::kHostRunDeadline) {
  // The write end of the input pipe stays open through the run, so the host never sees end of file
  // and must rely on frame lengths and deadlines.
  int in[2];
  int out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  UniqueFd in_read(in[0]), in_write(in[1]), out_read(out[0]), out_write(out[1]);
  EXPECT_TRUE(bridge::write_all(in_write.get(), as_byte_view(input)));

  HostEnvironment environment;
  environment.arguments = {"tavro-native-host", std::string(bridge::kAdmittedOrigin)};
  environment.input = in_read.get();
  environment.output = out_write.get();
  environment.home = home;
  // The keychain is handed out by reference and must outlive run.
  environment.keychain = [&keychain]() -> Keychain& { return keychain; };
  environment.unix_seconds = [] { return kNow; };
  environment.run_deadline = deadline;

  FlowRun result;
  const auto start = std::chrono::steady_clock::now();
  result.replied = run(environment).ok();
  result.took = std::chrono::steady_clock::now() - start;
  // Closing our write end after run returns lets the read loop below reach end of file.
  out_write.reset();
  char buffer[4096];
  ssize_t got = 0;
  // Collects all the host wrote, in pieces of up to 4096 bytes, until end of file or an error.
  while ((got = ::read(out_read.get(), buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  return result;
}

// The reply the host gives when delivery is refused or not confirmed.
const std::string kInvalid =
    error_reply("BROWSER_CAPTURE_INVALID", "Der Browser-Kontext ist ungültig oder zu groß.");

// Runs the real bridge server in process, with a fake platform holding a bar and a workspace
// window.
class HostWithApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform_.create_window({.label = "bar", .url = "index.html?window=bar"}).ok());
    ASSERT_TRUE(
        platform_.create_window({.label = "workspace", .url = "index.html?window=workspace"}).ok());
    platform_.pump();
  }
  void TearDown() override {
    if (bridge_) bridge_->stop();
  }

  // server_clock fixes the application's idea of now, which it compares with the host's kNow.
  void start(std::uint64_t server_clock) {
    bridge::BrowserBridgeSetup setup;
    setup.folders = app_folders_for_home(home_.path().string());
    setup.clocks.unix_seconds = [server_clock] { return server_clock; };
    auto started = bridge::start_browser_bridge(app_, keychain_, setup);
    ASSERT_TRUE(started.ok());
    bridge_ = std::move(*started);
  }

  // The server asks the main thread about windows, so this thread pumps meanwhile.
  FlowRun deliver(const std::string& input) {
    // run_flow runs on another thread because the server asks the main thread about windows; this
    // thread must keep pumping the fake platform or the flow could not complete.
    auto done = std::async(std::launch::async,
                           [&] { return run_flow(input, home_.path().string(), keychain_); });
    EXPECT_TRUE(
        platform_.pump_until([&] { return done.wait_for(0s) == std::future_status::ready; }, 20s));
    // One more pump processes work the server queued just before the flow finished, before the
    // tests inspect events.
    platform_.pump();
    return done.get();
  }

  TemporaryHome home_;
  platform::FakePlatform platform_;
  // Members are built in declaration order: runtime_ must come before app_, whose initializer
  // dereferences it, and platform_ before both.
  std::unique_ptr<app::Runtime> runtime_ = app::make_thread_runtime();
  app::App app_{platform_, *runtime_};
  InMemoryKeychain keychain_;
  // Stopped in TearDown, before the members it uses are destroyed.
  std::unique_ptr<bridge::BrowserBridge> bridge_;
};

TEST_F(HostWithApplicationTest, DeliversThePageAndRepliesWithTheSuccessObject) {
  start(kNow);
  const auto run = deliver(capture_frame());
  EXPECT_TRUE(run.replied);
  EXPECT_EQ(run.output, kSuccessReply);
  const auto events = platform_.events("workspace");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "tavro:browser-context");
  // The payload is exactly the serialized sample capture.
  EXPECT_EQ(events[0].payload_json, *bridge::write_browser_capture(sample_capture()));
}

TEST_F(HostWithApplicationTest, RefusalByTheApplicationIsReportedPromptly) {
  start(kNow + 100);  // the application's clock is far ahead: the request is stale
  const auto run = deliver(capture_frame());
  EXPECT_TRUE(run.replied);
  EXPECT_EQ(run.output, kInvalid);
  // The refusal arrives as an answer rather than by time-out, so the run ends well within 4 s.
  EXPECT_LT(run.took, 4s);
  EXPECT_TRUE(platform_.events("workspace").empty());
}

TEST_F(HostWithApplicationTest, MissingKeyIsKeychainUnavailable) {
  start(kNow);
  InMemoryKeychain empty;
  // The host gets an empty keychain with no bridge key while the server runs normally.
  const auto run = run_flow(capture_frame(), home_.path().string(), empty);
  EXPECT_EQ(run.output,
            error_reply("KEYCHAIN_UNAVAILABLE",
                        "Der geschützte System-Schlüsselspeicher ist nicht verfügbar. Inhalte "
                        "werden nicht unverschlüsselt gespeichert."));
}

// A peer in the application's place that reads one request and answers as scripted.
class ScriptedApplication {
 public:
  using Answer = std::function<std::optional<std::vector<std::uint8_t>>(
      const bridge::BridgeRequest&, ByteView key)>;

  // With a byte gap, the answer is sent one byte at a time with that pause before each.
  ScriptedApplication(const TemporaryHome& home, Answer answer,
                      std::chrono::milliseconds byte_gap = 0ms)
      : answer_(std::move(answer)), byte_gap_(byte_gap) {
    // Port 0 from the zeroed address lets the system choose a free loopback port, which
    // getsockname reads back and write_port records for the host to find.
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_.get(), 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    home.write_port(ntohs(address.sin_port));
    // A fresh key stored only in this peer's own keychain, which the host is given through
    // keychain().
    key_ = *bridge::new_bridge_key();
    EXPECT_TRUE(bridge::store_bridge_key(keychain_, key_).ok());
    // The thread starts last, once listener, key and keychain are ready.
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedApplication() {
    // stopping_ ends a trickled write between bytes, and shutting down the listener wakes a
    // blocked accept4 so join can return.
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }

  Keychain& keychain() { return keychain_; }

 private:
  void serve() {
    // Serves a single connection; any failure to accept, read, open or parse the request just
    // returns and closes it.
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) return;
    auto frame = bridge::read_bridge_frame(connection.get(), bridge::kRequestBodyMax,
                                           std::chrono::steady_clock::now() + 5s);
    if (!frame) return;
    auto opened = bridge::open_bridge_message(*frame, key_);
    if (!opened) return;
    auto request = bridge::read_bridge_request(as_text_view(*opened));
    if (!request) return;
    auto body = answer_(*request, key_);
    if (!body) {
      // Silent: hold the connection open past the host's receive time-out.
      std::this_thread::sleep_for(4s);
      return;
    }
    // The answer is framed like a request: a length header, then the body.
    const auto header = bridge::encode_frame_length(static_cast<std::uint32_t>(body->size()));
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), body->begin(), body->end());
    if (byte_gap_.count() == 0) {
      bridge::write_all(connection.get(), bytes);
      return;
    }
    // Sleeps before each byte, so a gap of 400 ms spreads an n-byte answer over n × 0.4 s.
    for (std::uint8_t byte : bytes) {
      std::this_thread::sleep_for(byte_gap_);
      // Stops once the destructor has begun or a write fails.
      if (stopping_ || !bridge::write_all(connection.get(), ByteView(&byte, 1))) return;
    }
  }

  Answer answer_;
  std::chrono::milliseconds byte_gap_;
  // Atomic because the destructor sets it while serve runs on its own thread.
  std::atomic<bool> stopping_{false};
  UniqueFd listener_;
  SecretBytes key_;
  InMemoryKeychain keychain_;
  std::thread thread_;
};

// Seals the ack's JSON text under key; both steps are dereferenced unchecked.
std::vector<std::uint8_t> sealed_ack(const bridge::Ack& ack, ByteView key) {
  return *bridge::seal_bridge_message(as_byte_view(*bridge::write_ack(ack)), key);
}

TEST(HostAcknowledgement, OnlyTheMatchingSealedAckCountsAsDelivered) {
  struct Case {
    const char* name;
    ScriptedApplication::Answer answer;
    std::string expected;
  };
  // 32 bytes that differ from the stored key.
  const std::vector<std::uint8_t> other_key(32, 1);
  const Case cases[] = {
      {"matching ack",
       [](const bridge::BridgeRequest& r, ByteView key) {
         return std::optional(sealed_ack({r.request_id, true}, key));
       },
       kSuccessReply},
      {"ack for another request",
       [](const bridge::BridgeRequest&, ByteView key) {
         // Request ids are compared exactly: an id of another request, or the right id in upper
         // case, is refused.
         return std::optional(sealed_ack({"00000000-0000-4000-8000-000000000000", true}, key));
       },
       kInvalid},
      {"ack in upper case",
       [](const bridge::BridgeRequest& r, ByteView key) {
         std::string id = r.request_id;
         for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return std::optional(sealed_ack({id, true}, key));
       },
       kInvalid},
      {"ack not ok",
       [](const bridge::BridgeRequest& r, ByteView key) {
         return std::optional(sealed_ack({r.request_id, false}, key));
       },
       kInvalid},
      {"ack with an extra key",
       [](const bridge::BridgeRequest& r, ByteView key) {
         // An otherwise valid ack with an unknown key "x" is refused.
         const std::string text = R"({"request_id":")" + r.request_id + R"(","ok":true,"x":1})";
         return std::optional(*bridge::seal_bridge_message(as_byte_view(text), key));
       },
       kInvalid},
      {"ack under another key",
       [other_key](const bridge::BridgeRequest& r, ByteView) {
         // Sealed under the wrong key, the reply fails authentication and surfaces with the
         // store's authentication error.
         return std::optional(sealed_ack({r.request_id, true}, other_key));
       },
       error_reply("STORE_AUTHENTICATION",
                   "Der Entwurf konnte nicht authentifiziert werden. "
                   "Die Originaldatei bleibt erhalten.")},
      {"reply shorter than a container",
       [](const bridge::BridgeRequest&, ByteView) {
         // 20 zero bytes cannot be a sealed container, so the store's invalid-format error is
         // reported.
         return std::optional(std::vector<std::uint8_t>(20, 0));
       },
       error_reply("STORE_INVALID",
                   "Der gespeicherte Entwurf ist beschädigt oder hat ein unbekanntes Format.")},
      {"reply frame over 2,048 bytes",
       [](const bridge::BridgeRequest&, ByteView) {
         // A 2049-byte body is one byte over the reply frame limit and is refused.
         return std::optional(std::vector<std::uint8_t>(2049, 0));
       },
       kInvalid},
  };
  for (const auto& c : cases) {
    // Each case gets its own home and peer, hence its own port file and key.
    TemporaryHome home;
    ScriptedApplication application(home, c.answer);
    const auto run = run_flow(capture_frame(), home.path().string(), application.keychain());
    EXPECT_TRUE(run.replied) << c.name;
    EXPECT_EQ(run.output, c.expected) << c.name;
  }
}

TEST(HostAcknowledgement, SilentApplicationEndsWithTheReceiveTimeOut) {
  TemporaryHome home;
  ScriptedApplication application(
      home, [](const bridge::BridgeRequest&, ByteView) { return std::nullopt; });
  const auto run = run_flow(capture_frame(), home.path().string(), application.keychain());
  EXPECT_EQ(run.output, kInvalid);
  // The peer stays silent for 4 s; the host's receive time-out must end the run before 6 s.
  EXPECT_LT(run.took, 6s);
}

TEST(HostDeadline, TrickledAcknowledgementEndsAtTheDeadline) {
  TemporaryHome home;
  // One byte every 400 ms: each receive makes progress well within its own time-out.
  ScriptedApplication application(
      home,
      [](const bridge::BridgeRequest& r, ByteView key) {
        return std::optional(sealed_ack({r.request_id, true}, key));
      },
      400ms);
  // With a 1500 ms run deadline, only the overall deadline can stop the trickle; the host still
  // replies, with kInvalid, well under 3 s.
  const auto run = run_flow(capture_frame(), home.path().string(), application.keychain(), 1500ms);
  EXPECT_TRUE(run.replied);
  EXPECT_EQ(run.output, kInvalid);
  EXPECT_LT(run.took, 3s);
}

TEST(HostDeadline, BrowserFrameShorterThanAnnouncedOnAnOpenPipeEndsAtTheDeadline) {
  TemporaryHome home;
  InMemoryKeychain keychain;
  // The header announces 10 bytes but only 3 follow, and with the pipe open a read would wait on
  // them without the deadline.
  const auto header = bridge::encode_frame_length(10);
  const std::string input = std::string(header.begin(), header.end()) + "abc";
  // run_flow keeps the browser's end of the pipe open, as a browser does.
  const auto run = run_flow(input, home.path().string(), keychain, 1000ms);
  // When the browser's own frame never completes, nothing at all is written back.
  EXPECT_FALSE(run.replied);
  EXPECT_EQ(run.output, "");
  EXPECT_LT(run.took, 3s);
}

TEST(HostRequest, CarriesANewLowerCaseUuidTheClockAndTheOriginalCapture) {
  TemporaryHome home;
  std::promise<bridge::BridgeRequest> seen;
  ScriptedApplication application(home, [&seen](const bridge::BridgeRequest& r, ByteView key) {
    seen.set_value(r);
    return std::optional(sealed_ack({r.request_id, true}, key));
  });
  const auto run = run_flow(capture_frame(), home.path().string(), application.keychain());
  EXPECT_EQ(run.output, kSuccessReply);
  const auto request = seen.get_future().get();
  ASSERT_EQ(request.request_id.size(), 36u);
  // Index 14 is where the version digit sits in the 8-4-4-4-12 form of a UUID.
  EXPECT_EQ(request.request_id[14], '4');  // version 4
  EXPECT_EQ(request.request_id.find_first_not_of("0123456789abcdef-"), std::string::npos);
  // sent_at is the host's clock, kNow.
  EXPECT_EQ(request.sent_at, kNow);
  EXPECT_EQ(request.origin, bridge::kAdmittedOrigin);
  EXPECT_EQ(request.capture, sample_capture());
}

}  // namespace
}  // namespace tavro::native_host
