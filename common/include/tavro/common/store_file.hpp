// Texts kept sealed under the workspace key in named files of the application-data folder
// ("workspace.enc", "session.enc"). The file's own name is the associated data, so a container
// copied from one store file to the other does not open. Callers hold the store lock and bound
// the texts they write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/workspace_key.hpp"

namespace tavro {

namespace store_names {
inline constexpr std::string_view kWorkspace = "workspace.enc";
inline constexpr std::string_view kSession = "session.enc";
}  // namespace store_names

// 64 MiB of draft plus room for the container's own bytes.
inline constexpr std::uint64_t kStoreFileLimit = 67'108'964;

// Where the store files live and the keychain that holds their key. `data_folder` is empty when
// the application-data folder cannot be determined.
struct StoreAccess {
  std::optional<std::filesystem::path> data_folder;
  Keychain& keychain;
};

// The application-data folder of the user in HOME, with `keychain`.
StoreAccess app_store_access(Keychain& keychain);

// The path of `name` in the application-data folder, or FILE_IO when that folder is unknown.
Result<std::filesystem::path> store_file_path(const StoreAccess& access, std::string_view name);

// The key of the store files, with the store lock held. A key missing from the keychain while
// "workspace.enc" is stored is WORKSPACE_KEY_MISSING, with or without `allow_creation`: a new key
// would leave that file unreadable for good. A sign-in ("session.enc") sealed under the lost key
// is moved aside before a new key is made (the student signs in again). Otherwise as
// get_workspace_key.
Result<SecretBytes> store_key(StoreLockGuard& held, const StoreAccess& access, bool allow_creation);

// The stored text; std::nullopt when the file does not exist (the keychain is then not
// touched). Failures: FILE_IO, STORE_SIZE, STORE_NOT_FILE (a folder or other non-file in its
// place), KEYCHAIN_UNAVAILABLE, WORKSPACE_KEY_MISSING, STORE_INVALID, STORE_AUTHENTICATION,
// STORE_DATA_INVALID. A failed read never changes or removes the file.
Result<std::optional<std::string>> read_store_file(StoreLockGuard& held, const StoreAccess& access,
                                                   std::string_view name);

// The same for a copy of the store file `sealed_as` kept under the name `file_name`: it opens
// only as that store file.
Result<std::optional<std::string>> read_store_file_copy(StoreLockGuard& held,
                                                        const StoreAccess& access,
                                                        std::string_view file_name,
                                                        std::string_view sealed_as);

// Seals `text` and writes it atomically, creating the workspace key when there is none (see
// store_key). Failures: KEYCHAIN_UNAVAILABLE, WORKSPACE_KEY_MISSING, STORE_ENCRYPT, FILE_IO.
Status write_store_file(StoreLockGuard& held, const StoreAccess& access, std::string_view name,
                        std::string_view text);

// Renames `file` (whatever it is) to "<prefix>-<UTC date>-<time>[-n].enc" beside it, never over
// another file, and flushes the folder; the new path, or FILE_IO.
Result<std::filesystem::path> move_store_file_aside(const std::filesystem::path& file,
                                                    std::string_view prefix);

}  // namespace tavro
