/*
 * Checks one-running-instance start-up against real sockets and lock files: the first
 * `SingleInstance::acquire` for a name becomes the running instance, and a later one either passes
 * its `SecondLaunch` to that instance's `listen` callback (which answers through
 * `LaunchReply::taken`), waits, or gives up. Each test makes its own name so runs do not meet each
 * other's instances. `RuntimeFolder` swaps `XDG_RUNTIME_DIR` to check where the socket may live
 * and when the per-user fallback under /tmp is chosen. Further tests cover `StoreLock` and the
 * strict, length-framed hand-over message.
 */
#include "platform/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// The process id plus the steady clock's tick count keeps names apart between processes and
// between calls.
std::string unique_name() {
  return "tavro-single-instance-test-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheRunningOne) {
  const std::string name = unique_name();
  auto first = SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SecondLaunch> received;
  // `received` is guarded by the mutex and signalled through the condition variable, so the test
  // thread can wait for the callback's result.
  first.instance->listen([&](SecondLaunch launch, LaunchReply reply) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(launch));
    reply.taken();
    changed.notify_all();
  });

  // Non-ASCII text and embedded quotes check that arguments and folder arrive byte for byte after
  // encoding and decoding.
  const SecondLaunch second{{"/usr/bin/tavro-desktop", "--autostart", "ünïcode \"quoted\""},
                            "/home/s"};
  auto later = SingleInstance::acquire(name, second);
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::kHandedOver);
  // A start that handed its launch over gets no instance of its own.
  EXPECT_EQ(later.instance, nullptr);

  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), second);
}

TEST(SingleInstance, ARunningOneThatNeverAnswersIsNotTakenForAHandOver) {
  const std::string name = unique_name();
  // Running, but stuck: it accepted the connection and never answers.
  auto first = SingleInstance::acquire(name, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  const auto start = std::chrono::steady_clock::now();
  // A 600 ms patience; the three-second bound below shows the start gives up near its patience
  // instead of hanging.
  auto later =
      SingleInstance::acquire(name, {{"tavro-desktop"}, "/"}, std::chrono::milliseconds(600));
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::kUnavailable);
  EXPECT_EQ(later.instance, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// A start made while the running one ends: whether that one no longer listens or still
// answers "ending" (it received the launch but will not act on it), the start waits for the
// lock and becomes the running instance once the other is gone. Never a hand-over to no one.
TEST(SingleInstance, AStartDuringTheEndOfTheRunningOneWaitsAndRunsItself) {
  for (const bool still_listening : {false, true}) {
    const std::string name = unique_name();
    auto first = SingleInstance::acquire(name, {});
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
    std::atomic<int> refused{0};
    if (still_listening) {
      // The reply is dropped without `taken()`, which the running instance's side reads as
      // "ending".
      first.instance->listen([&](SecondLaunch, LaunchReply) { ++refused; });  // dropped: "ending"
    } else {
      first.instance->listen([](SecondLaunch, LaunchReply reply) { reply.taken(); });
      first.instance->stop_listening();
    }
    std::thread ending([&] {
      // After 400 ms the first instance is destroyed, freeing the lock; the second start must
      // still be waiting then.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      first.instance.reset();  // the process is gone: the lock comes free
    });
    auto later = SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
    ending.join();
    EXPECT_EQ(later.outcome, SingleInstance::Outcome::kPrimary) << still_listening;
    ASSERT_NE(later.instance, nullptr);
    if (still_listening) {
      EXPECT_GE(refused.load(), 1);
    }

    // And it takes the next start in its turn.
    later.instance->listen([](SecondLaunch, LaunchReply reply) { reply.taken(); });
    // The instance that ran itself now takes hand-overs like any first instance.
    EXPECT_EQ(SingleInstance::acquire(name, {}).outcome, SingleInstance::Outcome::kHandedOver);
  }
}

// A start that comes while the running one is still starting waits for its answer, which
// comes once its windows are up, and ends then.
TEST(SingleInstance, AStartWaitsForTheAnswerOfOneStillStarting) {
  const std::string name = unique_name();
  auto first = SingleInstance::acquire(name, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  std::mutex mutex;
  std::vector<LaunchReply> waiting;
  first.instance->listen([&](SecondLaunch, LaunchReply reply) {
    std::lock_guard lock(mutex);
    waiting.push_back(std::move(reply));
  });
  std::thread starting([&] {
    // The reply comes only after 2.5 s, so the `kHandedOver` expectation needs the default
    // patience to outlast that delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::lock_guard lock(mutex);
    for (auto& reply : waiting) reply.taken();
  });
  auto later = SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
  starting.join();
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::kHandedOver);
  std::lock_guard lock(mutex);
  // Only one launch reached the listener during the whole wait.
  EXPECT_EQ(waiting.size(), 1u) << "handed over once";
}

// Points XDG_RUNTIME_DIR at a folder of the test's choosing while it lives.
class RuntimeFolder {
 public:
  // `mkdtemp` makes the folder owner-only; `chmod` then sets the mode under test. The previous
  // `XDG_RUNTIME_DIR` is kept so the destructor can restore or unset it.
  explicit RuntimeFolder(mode_t mode = 0700) {
    std::string pattern = (fs::temp_directory_path() / "tavro-runtime-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::chmod(path_.c_str(), mode);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (old_)
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The `error_code` overload keeps a failed removal from throwing in a destructor.
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::optional<std::string> old_;
};

// The folder expected whenever the runtime folder is refused: one per effective user id.
const std::string kFallback = "/tmp/tavro-" + std::to_string(::geteuid());

// Only mode 0700 is accepted; any group or other bit, even execute alone (0710), makes the folder
// unusable.
TEST(SingleInstance, UsesTheRuntimeFolderOnlyWhenItIsPrivateToThisUser) {
  struct Case {
    const char* name;
    mode_t mode;
    bool usable;
  };
  for (const Case& row :
       {Case{"owner only", 0700, true}, Case{"group may enter", 0710, false},
        Case{"group may write", 0770, false}, Case{"others may read", 0705, false},
        Case{"everyone may write", 0777, false}}) {
    RuntimeFolder runtime(row.mode);
    EXPECT_EQ(private_runtime_folder(), row.usable ? runtime.path().string() : kFallback)
        << row.name;
  }
  {
    // A link to a private folder is not the folder.
    RuntimeFolder target;
    const fs::path link = target.path().string() + "-link";
    fs::create_directory_symlink(target.path(), link);
    ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    // The path is a symlink to a private folder, and it is still refused.
    EXPECT_EQ(private_runtime_folder(), kFallback);
    ::setenv("XDG_RUNTIME_DIR", "relative/runtime", 1);
    // A relative path is refused too.
    EXPECT_EQ(private_runtime_folder(), kFallback);
    fs::remove(link);
  }
  if (::geteuid() == 0) {
    RuntimeFolder foreign;
    // Only root can hand the folder to uid 65534; a folder owned by anyone else is refused.
    ASSERT_EQ(::chown(foreign.path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(private_runtime_folder(), kFallback) << "another user's folder";
  }
  RuntimeFolder runtime;
  // The socket path is the folder, "/", the name and ".sock"; a name with ".." gets no path at
  // all.
  EXPECT_EQ(single_instance_socket_path("com.tavro.desktop"),
            runtime.path().string() + "/com.tavro.desktop.sock");
  EXPECT_FALSE(single_instance_socket_path("../elsewhere"));
}

// Another user that holds every abstract name this program ever used, and listens on them: a
// start neither hands it anything nor takes it for a running instance, and a second start
// still finds the first. Needs root to become another user (CI runs as root).
TEST(SingleInstance, NamesHeldByAnotherUserNeitherSplitNorSteerTheInstance) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  RuntimeFolder runtime;
  const std::string name = unique_name();
  // Each byte of the runtime folder path is xor-ed into the hash, which is then multiplied; the
  // result goes into the second name as 16 hex digits.
  std::uint64_t hash = 14695981039346656037ull;  // the former name's session hash
  for (const char c : runtime.path().string()) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  // Three names: the plain one, one with the user id and hash, and the full socket path, each
  // later bound as an abstract address.
  const std::vector<std::string> names = {name,
                                          name + "-" + std::to_string(::geteuid()) + "-" + hex,
                                          runtime.path().string() + "/" + name + ".sock"};

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t squatter = ::fork();
  ASSERT_GE(squatter, 0);
  if (squatter == 0) {
    // Listening as "nobody" on each abstract name; reports "L", then the bytes it was sent.
    std::vector<pollfd> listening;
    // The group must change before the user, since after `setuid` the process can no longer change
    // its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    for (const auto& abstract : names) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The leading zero byte of `sun_path`, left by `address{}`, puts the name in the abstract
      // namespace; the length counts that byte and the name, with no terminator.
      std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());
      const auto length =
          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
          ::listen(fd, 4) != 0) {
        ::_exit(1);
      }
      listening.push_back({fd, POLLIN, 0});
    }
    (void)!::write(report[1], "L", 1);
    std::size_t total = 0;
    char buffer[4096];
    // Keeps serving until three seconds pass with no activity, then reports how many bytes any
    // client sent.
    while (::poll(listening.data(), listening.size(), 3000) > 0) {
      for (auto& entry : listening) {
        if ((entry.revents & POLLIN) == 0) continue;
        const int peer = ::accept(entry.fd, nullptr, nullptr);
        // Each accepted peer is read until end of stream, adding its bytes to the total.
        for (ssize_t got; peer >= 0 && (got = ::read(peer, buffer, sizeof buffer)) > 0;) {
          total += static_cast<std::size_t>(got);
        }
      }
    }
    const std::string count = std::to_string(total);
    (void)!::write(report[1], count.data(), count.size());
    ::_exit(0);
  }
  ::close(report[1]);
  char listening = 0;
  // Waits for "L" so every name is already held before the real instance starts.
  ASSERT_EQ(::read(report[0], &listening, 1), 1);

  // The extra argument is data that must never reach the squatter.
  auto first = SingleInstance::acquire(name, {{"tavro-desktop", "--secret-argument"}, "/home/s"});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  std::mutex mutex;
  std::condition_variable changed;
  int received = 0;
  first.instance->listen([&](SecondLaunch, LaunchReply reply) {
    std::lock_guard lock(mutex);
    reply.taken();
    ++received;
    changed.notify_all();
  });
  auto second = SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
  EXPECT_EQ(second.outcome, SingleInstance::Outcome::kHandedOver);
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return received == 1; }));
  }

  std::string sent;
  char buffer[32];
  // Reading to end of stream waits until the child has written its count and exited.
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    sent.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(squatter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Zero bytes means no start ever connected to the squatter's sockets.
  EXPECT_EQ(sent, "0");  // nobody connected to the squatter
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotStopTheNextStart) {
  RuntimeFolder runtime;
  const std::string name = unique_name();
  const std::string path = runtime.path().string() + "/" + name + ".sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // A socket bound to a path and closed leaves its file behind with no listener.
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // the file stays, nobody listens

  // Despite the leftover file the start becomes the running instance, and the next start still
  // reaches it.
  auto first = SingleInstance::acquire(name, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  first.instance->listen([](SecondLaunch, LaunchReply reply) { reply.taken(); });
  EXPECT_EQ(SingleInstance::acquire(name, {}).outcome, SingleInstance::Outcome::kHandedOver);
}

TEST(StoreLock, OnlyOneHolderAtATime) {
  RuntimeFolder folder;
  const std::string path = (folder.path() / "store.lock").string();
  // `acquire` returns the outcome and the holder; while one holder lives, another acquire sees
  // `kTaken`.
  auto first = StoreLock::acquire(path);
  EXPECT_EQ(first.first, StoreLock::Outcome::kHeld);
  EXPECT_EQ(StoreLock::acquire(path).first, StoreLock::Outcome::kTaken);
  // Releasing the holder frees the lock for the next acquire.
  first.second.reset();
  EXPECT_EQ(StoreLock::acquire(path).first, StoreLock::Outcome::kHeld);
  // A lock file whose folder does not exist cannot be made, giving `kUnavailable`.
  EXPECT_EQ(StoreLock::acquire((folder.path() / "missing" / "store.lock").string()).first,
            StoreLock::Outcome::kUnavailable);
}

TEST(SingleInstance, NameIsFreeAgainOnceTheRunningInstanceEnds) {
  const std::string name = unique_name();
  {
    auto first = SingleInstance::acquire(name, {});
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
    first.instance->listen([](SecondLaunch, LaunchReply reply) { reply.taken(); });
  }
  auto again = SingleInstance::acquire(name, {});
  EXPECT_EQ(again.outcome, SingleInstance::Outcome::kPrimary);
}

TEST(SingleInstance, HandOverMessagesAreReadStrictly) {
  EXPECT_TRUE(decode_second_launch(R"({"args":["a"],"cwd":"/"})"));
  for (const char* bad :
       {R"({"args":["a"]})", R"({"args":[1],"cwd":"/"})", R"({"args":[],"cwd":"/","x":1})",
        R"({"args":[],"cwd":"/","cwd":"/"})", R"([])", "not json"}) {
    EXPECT_FALSE(decode_second_launch(bad)) << bad;
  }
  const std::string framed = encode_second_launch({{"a"}, "/"});
  ASSERT_GE(framed.size(), 4u);
  // The frame has a four-byte header before the payload; this check holds only if its first byte
  // is the low-order byte of the payload length, since the expected value must fit in one byte.
  EXPECT_EQ(static_cast<unsigned char>(framed[0]), framed.size() - 4);
}

}  // namespace
}  // namespace tavro::platform
