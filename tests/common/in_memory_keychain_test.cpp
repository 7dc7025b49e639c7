#include "tavro/common/in_memory_keychain.hpp"

#include <gtest/gtest.h>

#include "keychain_contract.hpp"

namespace tavro {
namespace {

using Operation = InMemoryKeychain::Operation;
using test_support::KeychainContract;
using test_support::KeychainMaker;

INSTANTIATE_TEST_SUITE_P(InMemory, KeychainContract,
                         ::testing::Values(KeychainMaker{
                             "InMemory", [] { return std::make_unique<InMemoryKeychain>(); }}),
                         [](const auto& info) { return info.param.name; });

TEST(InMemoryKeychain, InjectedFailuresAreKeychainUnavailableAndChangeNothing) {
  InMemoryKeychain keychain;
  keychain.put("ai-key-openai", "alt");
  auto entry = keychain.open("ai-key-openai");
  ASSERT_TRUE(entry.ok());

  keychain.set_failing(Operation::kOpen, true);
  keychain.set_failing(Operation::kRead, true);
  keychain.set_failing(Operation::kStore, true);
  keychain.set_failing(Operation::kRemove, true);
  auto open = keychain.open("ai-key-openai");
  auto read = keychain.read(*entry);
  auto store = keychain.store(*entry, "neu");
  auto remove = keychain.remove(*entry);
  for (const NativeError* error : {&open.error(), &read.error(), &store.error(), &remove.error()}) {
    EXPECT_EQ(*error, keychain_unavailable_error());
  }
  EXPECT_EQ(keychain.peek("ai-key-openai"), "alt");

  keychain.set_failing(Operation::kRead, false);
  auto recovered = keychain.read(*entry);
  ASSERT_TRUE(recovered.ok());
  EXPECT_EQ(recovered->value().view(), "alt");
  EXPECT_EQ(keychain.calls(Operation::kRead), 2u);
}

}  // namespace
}  // namespace tavro
