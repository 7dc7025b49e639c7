#include "platform/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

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
  first.instance->listen([&](SecondLaunch launch) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(launch));
    changed.notify_all();
  });

  const SecondLaunch second{{"/usr/bin/tavro-desktop", "--autostart", "ünïcode \"quoted\""},
                            "/home/s"};
  auto later = SingleInstance::acquire(name, second);
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::kHandedOver);
  EXPECT_EQ(later.instance, nullptr);

  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), second);
}

TEST(SingleInstance, ASecondStartEndsEvenWhenTheRunningOneNeverConfirms) {
  const std::string name = unique_name();
  // Running, but busy: it accepted the connection and never answers.
  auto first = SingleInstance::acquire(name, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  const auto start = std::chrono::steady_clock::now();
  auto later = SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
  EXPECT_EQ(later.outcome, SingleInstance::Outcome::kHandedOver);
  EXPECT_EQ(later.instance, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Points XDG_RUNTIME_DIR at a folder of the test's choosing while it lives.
class RuntimeFolder {
 public:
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
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::optional<std::string> old_;
};

const std::string kFallback = "/tmp/tavro-" + std::to_string(::geteuid());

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
    EXPECT_EQ(private_runtime_folder(), kFallback);
    ::setenv("XDG_RUNTIME_DIR", "relative/runtime", 1);
    EXPECT_EQ(private_runtime_folder(), kFallback);
    fs::remove(link);
  }
  if (::geteuid() == 0) {
    RuntimeFolder foreign;
    ASSERT_EQ(::chown(foreign.path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(private_runtime_folder(), kFallback) << "another user's folder";
  }
  RuntimeFolder runtime;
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
  std::uint64_t hash = 14695981039346656037ull;  // the former name's session hash
  for (const char c : runtime.path().string()) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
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
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    for (const auto& abstract : names) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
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
    while (::poll(listening.data(), listening.size(), 3000) > 0) {
      for (auto& entry : listening) {
        if ((entry.revents & POLLIN) == 0) continue;
        const int peer = ::accept(entry.fd, nullptr, nullptr);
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
  ASSERT_EQ(::read(report[0], &listening, 1), 1);

  auto first = SingleInstance::acquire(name, {{"tavro-desktop", "--secret-argument"}, "/home/s"});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  std::mutex mutex;
  std::condition_variable changed;
  int received = 0;
  first.instance->listen([&](SecondLaunch) {
    std::lock_guard lock(mutex);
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
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    sent.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(squatter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // the file stays, nobody listens

  auto first = SingleInstance::acquire(name, {});
  ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
  first.instance->listen([](SecondLaunch) {});
  EXPECT_EQ(SingleInstance::acquire(name, {}).outcome, SingleInstance::Outcome::kHandedOver);
}

TEST(StoreLock, OnlyOneHolderAtATime) {
  RuntimeFolder folder;
  const std::string path = (folder.path() / "store.lock").string();
  auto first = StoreLock::acquire(path);
  EXPECT_EQ(first.first, StoreLock::Outcome::kHeld);
  EXPECT_EQ(StoreLock::acquire(path).first, StoreLock::Outcome::kTaken);
  first.second.reset();
  EXPECT_EQ(StoreLock::acquire(path).first, StoreLock::Outcome::kHeld);
  EXPECT_EQ(StoreLock::acquire((folder.path() / "missing" / "store.lock").string()).first,
            StoreLock::Outcome::kUnavailable);
}

TEST(SingleInstance, NameIsFreeAgainOnceTheRunningInstanceEnds) {
  const std::string name = unique_name();
  {
    auto first = SingleInstance::acquire(name, {});
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::kPrimary);
    first.instance->listen([](SecondLaunch) {});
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
  EXPECT_EQ(static_cast<unsigned char>(framed[0]), framed.size() - 4);
}

}  // namespace
}  // namespace tavro::platform
