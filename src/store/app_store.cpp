/*
 * Builds the AppStore handle from managed state: the NativeState store lock, the keychain and the
 * data folder. app_keychain is also used on its own.
 */
#include "store/app_store.hpp"

#include "lib/native_state.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro::store {

Result<Keychain*> app_keychain(app::App& app) {
  Keychain* keychain = app.state<Keychain>();
  if (keychain == nullptr) return keychain_unavailable_error();
  return keychain;
}

Result<AppStore> app_store(app::App& app) {
  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  auto keychain = app_keychain(app);
  // A missing keychain is reported, with its error, before any folder is looked up.
  if (!keychain) return std::move(keychain).error();

  std::optional<std::filesystem::path> data_folder;
  // Registered AppFolders come first; otherwise app_folders() is asked. If both fail, data_folder
  // stays empty and store access fails later rather than here.
  if (const AppFolders* folders = app.state<AppFolders>()) {
    data_folder = folders->data;
  } else if (auto from_home = app_folders()) {
    data_folder = std::move(from_home->data);
  }
  return AppStore{native->store_lock, StoreAccess{std::move(data_folder), **keychain}};
}

}  // namespace tavro::store
