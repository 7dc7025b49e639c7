// The keychain on the desktop's Secret Service through libsecret. Items carry the attributes
// "service" and "account" under the schema name "com.tavro.desktop"; the schema name is not
// matched on lookup, so `secret-tool lookup service com.tavro.desktop account <name>` finds them.
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "tavro/common/keychain.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro {
namespace {

const SecretSchema* tavro_schema() {
  static const SecretSchema schema = {
      "com.tavro.desktop",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
  // libsecret keeps secret values in memory that it overwrites when it frees it.
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// The attribute table borrows the entry's strings; the entry outlives every call.
AttributesPtr attributes_of(const KeychainEntry& entry) {
  AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(entry.service().c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(entry.account().c_str()));
  return attributes;
}

struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

enum class SearchOutcome { kFound, kFailed };

// Finds the items for the entry, asking to unlock them. The plain password lookup reports an
// item that stays locked (unlock refused, no prompt possible) as missing, so the locked state is
// checked here: a locked match is a failure, never "no item".
SearchOutcome search(const KeychainEntry& entry, SecretSearchFlags flags, ItemList& items) {
  auto attributes = attributes_of(entry);
  GError* raw_error = nullptr;
  items.reset(secret_service_search_sync(
      nullptr, tavro_schema(), attributes.get(),
      static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK), nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return SearchOutcome::kFailed;
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    if (secret_item_get_locked(SECRET_ITEM(node->data))) return SearchOutcome::kFailed;
  }
  return SearchOutcome::kFound;
}

class SecretServiceKeychain final : public Keychain {
 public:
  Result<std::optional<SecretText>> read(const KeychainEntry& entry) override {
    ItemList items;
    if (search(entry, SECRET_SEARCH_LOAD_SECRETS, items) != SearchOutcome::kFound) {
      return keychain_unavailable_error();
    }
    if (!items) return std::optional<SecretText>();
    auto* item = SECRET_ITEM(items->data);
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
      GError* raw_error = nullptr;
      const gboolean loaded = secret_item_load_secret_sync(item, nullptr, &raw_error);
      ErrorPtr error(raw_error);
      if (error || !loaded) return keychain_unavailable_error();
      value.reset(secret_item_get_secret(item));
      if (!value) return keychain_unavailable_error();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<SecretText>(SecretText(std::string_view(bytes, length)));
  }

  Status store(const KeychainEntry& entry, std::string_view text) override {
    auto attributes = attributes_of(entry);
    const std::string label = entry.service() + ": " + entry.account();
    // The binary call keeps the value's exact bytes; an existing item with the same attributes
    // gets the new value instead of a second item.
    ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    GError* raw_error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(
        tavro_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
        nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (error || !stored) return keychain_unavailable_error();
    return Ok{};
  }

  Result<KeychainRemoval> remove(const KeychainEntry& entry) override {
    ItemList items;
    if (search(entry, SECRET_SEARCH_ALL, items) != SearchOutcome::kFound) {
      return keychain_unavailable_error();
    }
    if (!items) return KeychainRemoval::kNoItem;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
      GError* raw_error = nullptr;
      const gboolean deleted =
          secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &raw_error);
      ErrorPtr error(raw_error);
      if (error || !deleted) return keychain_unavailable_error();
    }
    return KeychainRemoval::kRemoved;
  }
};

}  // namespace

std::unique_ptr<Keychain> make_system_keychain() {
  return std::make_unique<SecretServiceKeychain>();
}

}  // namespace tavro
