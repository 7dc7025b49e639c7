// The keychain on a real Secret Service. These tests write and delete items, including the real
// "workspace-aes256-key" account, so they only run inside the private, throw-away keyring that
// scripts/run-keyring-tests.sh starts (it sets TAVRO_PRIVATE_KEYRING=1).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keychain_contract.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/storage_errors.hpp"
#include "tavro/common/workspace_key.hpp"

namespace tavro {
namespace {

using test_support::KeychainContract;
using test_support::KeychainMaker;

// Only the exact value "1" counts; "true", "yes" or an empty value leave the flag off.
bool env_is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

// Why the real service cannot be used; inside the private keyring an unreachable service is a
// failure, not a skip.
std::optional<std::string> secret_service_unavailable() {
  // Without the private-keyring flag the skip comes before any keychain is made, so no item is
  // written to the session's own keyring.
  if (!env_is_set("TAVRO_PRIVATE_KEYRING")) {
    return "writes to the keyring: run scripts/run-keyring-tests.sh, which starts a private one";
  }
  auto keychain = make_system_keychain();
  auto entry = keychain->open("tavro-test-probe");
  // The probe account need not exist: a successful read, even of nothing, shows the service
  // answers.
  if (entry.ok() && keychain->read(*entry).ok()) return std::nullopt;
  // With TAVRO_KEYRING_REQUIRED=1 an unreachable service records a failure and still returns the
  // skip reason, so the caller stops the test either way.
  if (env_is_set("TAVRO_KEYRING_REQUIRED"))
    ADD_FAILURE() << "the private Secret Service is not reachable";
  return "no Secret Service reachable on the session bus";
}

// Runs the shared keychain contract against the system keychain under the name SecretService,
// gated by the same availability check as the tests below.
INSTANTIATE_TEST_SUITE_P(SecretService, KeychainContract,
                         ::testing::Values(KeychainMaker{"SecretService", make_system_keychain,
                                                         secret_service_unavailable}),
                         [](const auto& info) { return info.param.name; });

// Runs a command and returns its standard output.
std::string run(const std::string& command) {
  std::string output;
  // pclose is the deleter, so the pipe closes on every return; if popen fails the output is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) output += buffer.data();
  return output;
}

class SecretServiceItems : public ::testing::Test {
 protected:
  // Skipping here leaves keychain_ null, which TearDown checks before it touches anything.
  void SetUp() override {
    if (auto reason = secret_service_unavailable()) GTEST_SKIP() << *reason;
    keychain_ = make_system_keychain();
    // Both accounts are cleared before and after each test, so items left by an earlier or failed
    // run cannot change a result.
    remove_account("workspace-aes256-key");
    remove_account("tavro-test-interop");
  }
  void TearDown() override {
    if (!keychain_) return;
    remove_account("workspace-aes256-key");
    remove_account("tavro-test-interop");
  }
  // SetUp calls this on accounts that are usually absent, so remove must succeed for a missing
  // item too.
  void remove_account(std::string_view account) {
    auto entry = keychain_->open(account);
    ASSERT_TRUE(entry.ok());
    ASSERT_TRUE(keychain_->remove(*entry).ok());
  }
  // Gives nullopt for a missing item and for a failed read alike; the failed read also fails the
  // test through EXPECT_TRUE.
  std::optional<std::string> stored(std::string_view account) {
    auto entry = keychain_->open(account);
    auto read = keychain_->read(*entry);
    EXPECT_TRUE(read.ok());
    if (!read.ok() || !read->has_value()) return std::nullopt;
    return std::string(read->value().view());
  }

  std::unique_ptr<Keychain> keychain_;
};

// Each side writes and the other reads, under the same service and account attributes, so both
// find items the same way.
TEST_F(SecretServiceItems, SecretToolFindsOurItemsAndWeFindItsItems) {
  auto entry = keychain_->open("tavro-test-interop");
  ASSERT_TRUE(keychain_->store(*entry, "von Tavro").ok());
  // secret-tool lookup prints the secret without a trailing newline, so the text must match
  // exactly.
  EXPECT_EQ(run("secret-tool lookup service com.tavro.desktop account tavro-test-interop"),
            "von Tavro");

  // printf %s passes the value without a newline, and "echo stored" runs only if secret-tool store
  // succeeded.
  ASSERT_EQ(run("printf %s 'von secret-tool' | secret-tool store --label=x service "
                "com.tavro.desktop account tavro-test-interop && echo stored"),
            "stored\n");
  EXPECT_EQ(stored("tavro-test-interop"), "von secret-tool");
}

TEST_F(SecretServiceItems, WorkspaceKeyIsCreatedOnceAsCanonicalBase64) {
  StoreLock store_lock;
  // Without allow_creation a missing key is an error carrying the keychain-unavailable record, and
  // nothing is written.
  auto missing = workspace_key_locked(store_lock, *keychain_, /*allow_creation=*/false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), keychain_unavailable_error());
  EXPECT_EQ(stored("workspace-aes256-key"), std::nullopt);

  // Two creators at once end with one key: the store lock orders them.
  constexpr int kThreads = 4;
  std::vector<SecretBytes> keys(kThreads);
  // The latch lets all four threads start together so their creation attempts overlap; the
  // jthreads join at the closing brace, before the keys are checked.
  std::latch start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto key = workspace_key_locked(store_lock, *keychain_, /*allow_creation=*/true);
        if (key.ok()) keys[i] = *key;
      });
    }
  }
  // A thread whose call failed leaves an empty key, which fails both checks.
  for (const auto& key : keys) {
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key, keys[0]);
  }
  const auto text = stored("workspace-aes256-key");
  ASSERT_TRUE(text.has_value());
  // 32 bytes in padded base64 take 44 characters: 11 groups of 3 bytes, each written as 4
  // characters.
  EXPECT_EQ(text->size(), 44u);
  EXPECT_EQ(run("secret-tool lookup service com.tavro.desktop account workspace-aes256-key"),
            *text);
}

TEST_F(SecretServiceItems, UnusableStoredKeyFailsAndIsLeftAlone) {
  auto entry = keychain_->open("workspace-aes256-key");
  const std::string unusable =
      "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq81=";  // bits after the end
  ASSERT_TRUE(keychain_->store(*entry, unusable).ok());
  StoreLock store_lock;
  // With or without permission to create, an unusable stored value is an error and never a cause
  // to write a new key.
  for (bool allow_creation : {false, true}) {
    auto key = workspace_key_locked(store_lock, *keychain_, allow_creation);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), keychain_unavailable_error());
  }
  EXPECT_EQ(stored("workspace-aes256-key"), unusable);
}

// Locks every collection, which cannot be undone without a prompt: run alone and last
// (TAVRO_KEYRING_MAY_LOCK=1, set by the script for its second run).
TEST(LockedSecretService, EveryOperationOnALockedItemFails) {
  if (auto reason = secret_service_unavailable()) GTEST_SKIP() << *reason;
  // Even with a reachable private keyring, this test needs its own flag because its lock cannot be
  // undone.
  if (!env_is_set("TAVRO_KEYRING_MAY_LOCK")) GTEST_SKIP() << "locks the keyring for good";
  auto keychain = make_system_keychain();
  auto entry = keychain->open("workspace-aes256-key");
  ASSERT_TRUE(entry.ok());
  // A stored item first, so the read, overwrite and remove below act on an item that exists.
  ASSERT_TRUE(keychain->store(*entry, "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=").ok());

  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_EQ(error, nullptr);
  GList* collections = secret_service_get_collections(service);
  ASSERT_NE(collections, nullptr);
  // Locks through libsecret directly, bypassing the keychain under test; error stays null on
  // success.
  secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
  // Frees the list and drops the reference on each collection and on the service before the error
  // check, so an assertion failure leaks nothing.
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
  ASSERT_EQ(error, nullptr);

  auto read = keychain->read(*entry);
  auto overwrite = keychain->store(*entry, "anders");
  auto create = keychain->store(*keychain->open("tavro-test-new"), "neu");
  auto removed = keychain->remove(*entry);
  // A success is mapped to a default NativeError so one comparison covers both outcomes.
  EXPECT_EQ(read.ok() ? NativeError{} : read.error(), keychain_unavailable_error());
  EXPECT_EQ(overwrite.ok() ? NativeError{} : overwrite.error(), keychain_unavailable_error());
  EXPECT_EQ(create.ok() ? NativeError{} : create.error(), keychain_unavailable_error());
  EXPECT_EQ(removed.ok() ? NativeError{} : removed.error(), keychain_unavailable_error());

  StoreLock store_lock;
  // Even with creation allowed, a locked keyring yields no key.
  auto key = workspace_key_locked(store_lock, *keychain, /*allow_creation=*/true);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), keychain_unavailable_error());
}

}  // namespace
}  // namespace tavro
