/*
 * Checks workspace_key_locked, which reads the workspace key from a keychain under a fixed account
 * name while holding a StoreLock. When allowed, it creates a new key and stores it. An in-memory
 * keychain counts calls per operation and can be made to fail or slow down, so the tests check
 * what was stored as well as what was returned. A stored value that cannot be used, or a failing
 * keychain, becomes keychain_unavailable_error. A broken lock becomes native_state_error_record
 * before the keychain is touched.
 */
#include "tavro/common/workspace_key.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "tavro/common/base64.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro {
namespace {

using Operation = InMemoryKeychain::Operation;
constexpr std::string_view kAccount = "workspace-aes256-key";
// 44 base64 characters ending in one '=', which encode 32 bytes; returned keys are compared by
// encoding them back to this text.
constexpr std::string_view kCanonicalKey = "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=";

TEST(WorkspaceKey, StoredCanonicalKeyIsReturnedWithOrWithoutCreation) {
  InMemoryKeychain keychain;
  keychain.put(kAccount, kCanonicalKey);
  StoreLock store_lock;
  for (bool allow_creation : {false, true}) {
    auto key = workspace_key_locked(store_lock, keychain, allow_creation);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(base64_encode(*key), kCanonicalKey);
  }
  // A usable stored key is never written back, whether or not creation was allowed.
  EXPECT_EQ(keychain.calls(Operation::kStore), 0u);
}

TEST(WorkspaceKey, MissingKeyIsCreatedOnlyWhenAllowed) {
  InMemoryKeychain keychain;
  StoreLock store_lock;

  // With creation off, a missing item is a failure and nothing is written.
  auto refused = workspace_key_locked(store_lock, keychain, /*allow_creation=*/false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), keychain_unavailable_error());
  EXPECT_EQ(keychain.item_count(), 0u);

  auto created = workspace_key_locked(store_lock, keychain, /*allow_creation=*/true);
  ASSERT_TRUE(created.ok());
  ASSERT_EQ(created->size(), 32u);
  const auto stored = keychain.peek(kAccount);
  ASSERT_TRUE(stored.has_value());
  // 32 bytes encode as 44 base64 characters: 32 / 3 rounds up to 11 groups of 4.
  EXPECT_EQ(stored->size(), 44u);
  EXPECT_EQ(*stored, base64_encode(*created));

  auto again = workspace_key_locked(store_lock, keychain, /*allow_creation=*/false);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *created);
  // The third call found the stored item, so the keychain saw exactly one store in all three
  // calls.
  EXPECT_EQ(keychain.calls(Operation::kStore), 1u);
}

// Every unusable value must fail with creation on or off, and the stored text must stay exactly as
// it was, so a damaged key is never replaced by a new one.
TEST(WorkspaceKey, UnusableStoredValueFailsAndIsNeverReplaced) {
  const std::string cases[] = {
      "",
      "kein base64",
      std::string(kCanonicalKey.substr(0, 43)),                     // padding missing
      std::string(kCanonicalKey) + "\n",                            // trailing line break
      " " + std::string(kCanonicalKey.substr(1)),                   // white space inside
      "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq81=",               // unused bits set
      "-83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=",               // URL-safe alphabet
      "q83vEjRWeJq83vEjRWeJq83vEjRWeJq8",                           // 24 bytes
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",               // 44 characters, 33 bytes
      std::string(kCanonicalKey.substr(0, 40)) + "AAAAAAAA" + "=",  // not a multiple of 4
  };
  for (const auto& text : cases) {
    for (bool allow_creation : {false, true}) {
      InMemoryKeychain keychain;
      keychain.put(kAccount, text);
      StoreLock store_lock;
      auto key = workspace_key_locked(store_lock, keychain, allow_creation);
      ASSERT_FALSE(key.ok()) << "'" << text << "'";
      EXPECT_EQ(key.error(), keychain_unavailable_error());
      EXPECT_EQ(keychain.peek(kAccount), text);
      EXPECT_EQ(keychain.calls(Operation::kStore), 0u);
    }
  }
}

TEST(WorkspaceKey, KeychainFailuresAreKeychainUnavailableAndCreateNothing) {
  // A fresh keychain for each failing operation; whichever one fails, no item may remain.
  for (auto failing : {Operation::kOpen, Operation::kRead, Operation::kStore}) {
    InMemoryKeychain keychain;
    keychain.set_failing(failing, true);
    StoreLock store_lock;
    auto key = workspace_key_locked(store_lock, keychain, /*allow_creation=*/true);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), keychain_unavailable_error());
    EXPECT_EQ(keychain.item_count(), 0u);
    // Only after a failed read must no store have been tried; for the other failures the test asks
    // only that the keychain stay empty.
    if (failing == Operation::kRead) {
      EXPECT_EQ(keychain.calls(Operation::kStore), 0u);
    }
  }
}

TEST(WorkspaceKey, BrokenStoreLockIsNativeStateWithoutKeychainAccess) {
  InMemoryKeychain keychain;
  StoreLock store_lock;
  store_lock.break_for_test();
  auto key = workspace_key_locked(store_lock, keychain, /*allow_creation=*/true);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), native_state_error_record());
  // Zero keychain calls show the lock's state is checked before the keychain is opened.
  EXPECT_EQ(keychain.total_calls(), 0u);
}

// Eight threads ask for creation at once; exactly one store and one shared key show that the lock
// orders each read-then-create.
TEST(WorkspaceKey, ConcurrentCreatorsEndWithOneKey) {
  InMemoryKeychain keychain;
  // A slow keychain read leaves every creator ample time to find the item missing, were the
  // store lock not ordering them.
  keychain.set_call_hook([](Operation operation) {
    if (operation == Operation::kRead) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  StoreLock store_lock;
  constexpr int kThreads = 8;
  std::vector<SecretBytes> keys(kThreads);
  std::latch start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto key = workspace_key_locked(store_lock, keychain, /*allow_creation=*/true);
        // Each thread writes only its own slot, so keys needs no locking; a failed call leaves the
        // slot empty, which the size check below catches.
        if (key.ok()) keys[i] = *key;
      });
    }
  }
  EXPECT_EQ(keychain.calls(Operation::kStore), 1u);
  for (const auto& key : keys) {
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key, keys[0]);
  }
}

}  // namespace
}  // namespace tavro
