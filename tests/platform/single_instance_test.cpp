#include "platform/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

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

// A process of another user that took our name first: a start hands it nothing and runs alone.
// Needs root to become another user (CI runs as root).
TEST(SingleInstance, ANameHeldByAnotherUserIsNeitherHandedAnythingNorObeyed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string name = unique_name();
  const std::string abstract = single_instance_socket_name(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t squatter = ::fork();
  ASSERT_GE(squatter, 0);
  if (squatter == 0) {
    // Bound under our name, listening as "nobody": the listener's credentials are taken at
    // listen(). It reports "L" once listening, then the number of bytes a start sent it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 1) != 0) {
      ::_exit(1);
    }
    (void)!::write(report[1], "L", 1);
    const int peer = ::accept(fd, nullptr, nullptr);
    std::size_t total = 0;
    char buffer[4096];
    pollfd wait{peer, POLLIN, 0};
    while (::poll(&wait, 1, 3000) == 1) {
      const auto got = ::read(peer, buffer, sizeof buffer);
      if (got <= 0) break;
      total += static_cast<std::size_t>(got);
    }
    const std::string count = std::to_string(total);
    (void)!::write(report[1], count.data(), count.size());
    ::_exit(0);
  }
  ::close(report[1]);
  char listening = 0;
  ASSERT_EQ(::read(report[0], &listening, 1), 1);

  const auto start = std::chrono::steady_clock::now();
  auto acquired =
      SingleInstance::acquire(name, {{"tavro-desktop", "--secret-argument"}, "/home/s"});
  EXPECT_EQ(acquired.outcome, SingleInstance::Outcome::kUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  std::string received;
  char buffer[32];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(squatter, &status, 0);
  EXPECT_EQ(received, "0");  // the connection closed without a byte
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
