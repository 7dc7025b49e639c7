// The user folders through GLib, which reads the XDG user directories (user-dirs.dirs).
#include <glib.h>

#include "platform/gtk/gtk_desktop.hpp"

namespace tavro::platform {
namespace {

std::optional<std::filesystem::path> folder_or_nothing(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::filesystem::path(path);
}

class GlibUserFolders final : public UserFolders {
 public:
  std::optional<std::filesystem::path> documents() const override {
    return folder_or_nothing(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  }
  std::optional<std::filesystem::path> home() const override {
    return folder_or_nothing(g_get_home_dir());
  }
};

}  // namespace

std::shared_ptr<UserFolders> make_glib_user_folders() {
  return std::make_shared<GlibUserFolders>();
}

}  // namespace tavro::platform
