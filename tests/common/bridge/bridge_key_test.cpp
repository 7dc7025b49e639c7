/*
 * Tests the bridge key, message sealing and the descriptor file, using an in-memory keychain. A
 * new key is 32 bytes and is stored as base64 under "native-bridge-key". A stored value that is
 * missing or unusable reads as KEYCHAIN_UNAVAILABLE. Sealed messages open only with the same key
 * and the bridge's own label. The descriptor file is read with a size limit, and its absence is
 * reported as APP_NOT_RUNNING.
 */
#include "tavro/common/bridge/bridge_key.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tavro/common/base64.hpp"
#include "tavro/common/bridge/bridge_descriptor.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/sealed_container.hpp"

namespace tavro::bridge {
namespace {

TEST(BridgeKey, StoredKeyLoadsBackAndReplacesTheOldOne) {
  InMemoryKeychain keychain;
  auto first = new_bridge_key();
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->size(), 32u);
  ASSERT_TRUE(store_bridge_key(keychain, *first).ok());
  auto second = new_bridge_key();
  ASSERT_TRUE(store_bridge_key(keychain, *second).ok());
  EXPECT_NE(*first, *second);
  // 32 bytes make 11 base64 groups of 4 characters, so 44 characters are stored.
  EXPECT_EQ(keychain.peek("native-bridge-key")->size(), 44u);
  auto loaded = load_bridge_key(keychain);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, *second);
}

TEST(BridgeKey, UnusableItemsAreKeychainUnavailable) {
  const std::string short_key = base64_encode(std::vector<std::uint8_t>(31, 7));
  // Empty, not base64, "AAAA" (only 3 bytes) and 31 encoded bytes are all refused like a missing
  // item.
  for (const char* stored : {"", "not base64!", "AAAA", short_key.c_str()}) {
    InMemoryKeychain keychain;
    keychain.put("native-bridge-key", stored);
    auto key = load_bridge_key(keychain);
    ASSERT_FALSE(key.ok()) << stored;
    EXPECT_EQ(key.error().code, "KEYCHAIN_UNAVAILABLE");
  }
  InMemoryKeychain empty;
  EXPECT_EQ(load_bridge_key(empty).error().code, "KEYCHAIN_UNAVAILABLE");
  InMemoryKeychain failing;
  failing.set_failing(InMemoryKeychain::Operation::kStore, true);
  EXPECT_EQ(store_bridge_key(failing, std::vector<std::uint8_t>(32, 1)).error().code,
            "KEYCHAIN_UNAVAILABLE");
}

TEST(BridgeSealing, OpensOnlyWithTheBridgeUseAndKey) {
  const std::vector<std::uint8_t> key(32, 9);
  const std::vector<std::uint8_t> other_key(32, 8);
  const std::string text = R"({"request_id":"x","ok":true})";
  auto sealed = seal_bridge_message(as_byte_view(text), key);
  ASSERT_TRUE(sealed.ok());
  auto opened = open_bridge_message(*sealed, key);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(std::string(opened->begin(), opened->end()), text);

  // A wrong key fails authentication. So does a container sealed with the same key under
  // "file-origin-v1", which keeps one use's messages from opening as another's.
  EXPECT_EQ(open_bridge_message(*sealed, other_key).error().code, "STORE_AUTHENTICATION");
  auto for_origin = seal_container(as_byte_view(text), key, as_byte_view("file-origin-v1"));
  EXPECT_EQ(open_bridge_message(*for_origin, key).error().code, "STORE_AUTHENTICATION");
}

class DescriptorFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep folders of parallel runs and of separate tests apart; remains of
    // an earlier run are removed first.
    dir_ = std::filesystem::temp_directory_path() /
           ("tavro-descriptor-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& content) {
    auto path = dir_ / "native-bridge.json";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(DescriptorFileTest, ReadsValidDescriptor) {
  auto descriptor = load_descriptor_file(write(R"({"version":1,"port":5000})"));
  ASSERT_TRUE(descriptor.ok());
  EXPECT_EQ(descriptor->port, 5000);
  // The descriptor lives in the data folder, the first AppFolders field.
  EXPECT_EQ(descriptor_path(AppFolders{"/d", "/c", "/l"}), "/d/native-bridge.json");
}

TEST_F(DescriptorFileTest, RefusalsAndTheirCodes) {
  struct Case {
    std::string content;
    const char* code;
  };
  // The record is 25 characters, so 999 spaces make exactly 1024 bytes, which is accepted; one
  // more byte is refused, so 1024 is the inclusive limit.
  const std::string padded_1024 = R"({"version":1,"port":5000})" + std::string(1024 - 25, ' ');
  const Case cases[] = {
      {padded_1024, nullptr},
      {padded_1024 + " ", "BROWSER_CAPTURE_INVALID"},
      {std::string(5'000'000, ' '), "BROWSER_CAPTURE_INVALID"},
      {R"({"version":2,"port":5000})", "BROWSER_CAPTURE_INVALID"},
      {R"({"version":1,"port":0})", "BROWSER_CAPTURE_INVALID"},
      {R"({"version":1,"port":5000,"pid":1})", "BROWSER_CAPTURE_INVALID"},
      {"", "BROWSER_CAPTURE_INVALID"},
  };
  for (const auto& c : cases) {
    auto descriptor = load_descriptor_file(write(c.content));
    if (c.code == nullptr) {
      EXPECT_TRUE(descriptor.ok()) << c.content.size();
    } else {
      ASSERT_FALSE(descriptor.ok()) << c.content.size();
      EXPECT_EQ(descriptor.error().code, c.code);
    }
  }
}

// A missing file, a folder and a FIFO all mean the application is not running. The FIFO has no
// writer, yet the call must still return.
TEST_F(DescriptorFileTest, UnreadableMeansAppNotRunning) {
  EXPECT_EQ(load_descriptor_file(dir_ / "missing.json").error().code, "APP_NOT_RUNNING");
  EXPECT_EQ(load_descriptor_file(dir_).error().code, "APP_NOT_RUNNING");
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load_descriptor_file(fifo).error().code, "APP_NOT_RUNNING");
}

}  // namespace
}  // namespace tavro::bridge
