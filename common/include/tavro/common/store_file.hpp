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

// The stored text; std::nullopt when the file does not exist (the keychain is then not
// touched). Failures: FILE_IO, STORE_SIZE, KEYCHAIN_UNAVAILABLE, STORE_INVALID,
// STORE_AUTHENTICATION, STORE_DATA_INVALID. A failed read never changes or removes the file.
Result<std::optional<std::string>> read_store_file(StoreLockGuard& held, const StoreAccess& access,
                                                   std::string_view name);

// Seals `text` and writes it atomically, creating the workspace key when there is none.
// Failures: KEYCHAIN_UNAVAILABLE, STORE_ENCRYPT, FILE_IO.
Status write_store_file(StoreLockGuard& held, const StoreAccess& access, std::string_view name,
                        std::string_view text);

}  // namespace tavro
