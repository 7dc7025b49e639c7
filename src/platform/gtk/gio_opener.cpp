// The opener through GIO: addresses in the system browser, folders in the file manager.
#include <gio/gio.h>

#include "platform/gtk/gtk_desktop.hpp"

namespace tavro::platform {
namespace {

class GioOpener final : public Opener {
 public:
  // Launches the default handler for the URI's scheme. The GError detail is dropped, so callers
  // get only the fixed BROWSER_OPEN code and message.
  Status open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      g_clear_error(&error);
      return native_error("BROWSER_OPEN", "Der Systembrowser konnte nicht geöffnet werden.");
    }
    return Ok{};
  }

  // The local path is first turned into a file URI so that the same default-handler launch opens
  // the folder. The URI is freed and the error cleared whether or not the launch succeeded.
  Status open_folder(const std::filesystem::path& folder) override {
    GFile* file = g_file_new_for_path(folder.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    g_clear_error(&error);
    if (!opened) {
      return native_error("LOG_FOLDER_OPEN_FAILED",
                          "Der Protokollordner konnte nicht geöffnet werden.");
    }
    return Ok{};
  }
};

}  // namespace

std::shared_ptr<Opener> make_gio_opener() { return std::make_shared<GioOpener>(); }

}  // namespace tavro::platform
