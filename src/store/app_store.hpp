// Where this application's store lives: the store lock of NativeState, the data folder and the
// keychain that holds the workspace key. Shared by every command that touches store files or
// the workspace key.
#pragma once

#include <optional>

#include "lib/app.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/store_file.hpp"
#include "tavro/common/workspace_key.hpp"

namespace tavro::store {

struct AppStore {
  StoreLock& lock;
  StoreAccess access;
};

// The managed Keychain (registered by the program as app.manage<Keychain>(...)), or
// KEYCHAIN_UNAVAILABLE when none was registered.
Result<Keychain*> app_keychain(app::App& app);

// The store of `app`. The data folder is the managed AppFolders' data folder when one is
// registered (tests place it there), else the one under HOME; when neither is known, every
// store file access fails with FILE_IO. NATIVE_STATE when NativeState is not registered,
// KEYCHAIN_UNAVAILABLE when no keychain is.
Result<AppStore> app_store(app::App& app);

}  // namespace tavro::store
