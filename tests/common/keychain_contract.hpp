// What every keychain must do, written once and run against each implementation: the in-memory
// fake here and the desktop's Secret Service in the keyring integration suite. Include from one
// source file per test program and instantiate KeychainContract there.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavro/common/keychain.hpp"
#include "tavro/common/random.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro::test_support {

struct KeychainMaker {
  std::string name;
  std::function<std::unique_ptr<Keychain>()> make;
  // Why the implementation cannot be tested here; std::nullopt when it can.
  std::function<std::optional<std::string>()> unavailable = [] { return std::nullopt; };
};

inline std::string PrintToString(const KeychainMaker& maker) { return maker.name; }

class KeychainContract : public ::testing::TestWithParam<KeychainMaker> {
 protected:
  void SetUp() override {
    if (auto reason = GetParam().unavailable()) GTEST_SKIP() << *reason;
    keychain_ = GetParam().make();
    ASSERT_NE(keychain_, nullptr);
  }

  void TearDown() override {
    if (!keychain_) return;
    for (const auto& account : accounts_) {
      auto entry = keychain_->open(account);
      if (entry) (void)keychain_->remove(*entry);
    }
  }

  // A fresh account per use, so a real keyring shared with other runs never interferes.
  KeychainEntry fresh_entry() {
    std::uint8_t bytes[8];
    EXPECT_TRUE(fill_random(bytes));
    std::string account = "tavro-test-";
    for (auto byte : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      account += hex;
    }
    accounts_.push_back(account);
    auto entry = keychain_->open(account);
    EXPECT_TRUE(entry.ok());
    return entry.ok() ? *entry : KeychainEntry(kKeychainService, account);
  }

  std::optional<std::string> read_text(const KeychainEntry& entry) {
    auto read = keychain_->read(entry);
    EXPECT_TRUE(read.ok()) << "read of " << entry.account() << " failed";
    if (!read.ok() || !read->has_value()) return std::nullopt;
    return std::string(read->value().view());
  }

  std::unique_ptr<Keychain> keychain_;
  std::vector<std::string> accounts_;
};

TEST_P(KeychainContract, OpenAddressesTheAppServiceAndRefusesAnEmptyAccount) {
  auto entry = keychain_->open("workspace-aes256-key");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->service(), "com.tavro.desktop");
  EXPECT_EQ(entry->account(), "workspace-aes256-key");
  auto empty = keychain_->open("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), keychain_unavailable_error());
}

TEST_P(KeychainContract, NeverStoredAccountIsNoItemNotAFailure) {
  const auto entry = fresh_entry();
  auto read = keychain_->read(entry);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  auto removed = keychain_->remove(entry);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, KeychainRemoval::kNoItem);
}

TEST_P(KeychainContract, StoreCreatesThenReplacesAndAccountsStayApart) {
  const auto first = fresh_entry();
  const auto second = fresh_entry();
  ASSERT_TRUE(keychain_->store(first, "erster Wert").ok());
  EXPECT_EQ(read_text(first), "erster Wert");
  EXPECT_EQ(read_text(second), std::nullopt);

  ASSERT_TRUE(keychain_->store(first, "zweiter Wert").ok());
  ASSERT_TRUE(keychain_->store(second, "anderes Konto").ok());
  EXPECT_EQ(read_text(first), "zweiter Wert");
  EXPECT_EQ(read_text(second), "anderes Konto");

  // Replacing left one item: removing it once leaves nothing behind.
  auto removed = keychain_->remove(first);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, KeychainRemoval::kRemoved);
  EXPECT_EQ(read_text(first), std::nullopt);
  EXPECT_EQ(read_text(second), "anderes Konto");
}

TEST_P(KeychainContract, ValuesComeBackByteForByte) {
  const std::string values[] = {
      "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=",  // a stored key
      "sk-proj-Ä_ß-€-🔑",                               // non-ASCII provider key
      std::string(4096, 'k'),
      std::string("vor\0nach", 8),
      " führende und folgende Leerzeichen ",
  };
  for (const auto& value : values) {
    const auto entry = fresh_entry();
    ASSERT_TRUE(keychain_->store(entry, value).ok());
    EXPECT_EQ(read_text(entry), value);
  }
}

}  // namespace tavro::test_support
