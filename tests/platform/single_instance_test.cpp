#include "platform/single_instance.hpp"

#include <chrono>
#include <condition_variable>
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
