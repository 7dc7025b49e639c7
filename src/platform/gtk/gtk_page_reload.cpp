// Page reloads through WebKit: the page's process is ended first (a hung page would not load
// anew in it), then the window's page is loaded again.
#include "platform/app_origin.hpp"
#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_internal.hpp"

namespace tavro::platform {
namespace {

class GtkPageReload final : public PageReload {
 public:
  explicit GtkPageReload(GtkPlatform& platform) : platform_(platform) {}

  bool reload(const std::string& label) override {
    auto* entry = platform_.internals().find(label);
    if (entry == nullptr) return false;
    // Ended by the program itself: not taken for a crash of the page.
    webkit_web_view_terminate_web_process(entry->view);
    webkit_web_view_load_uri(entry->view, app_url(entry->options.url).c_str());
    return true;
  }

 private:
  GtkPlatform& platform_;
};

}  // namespace

std::shared_ptr<PageReload> make_gtk_page_reload(GtkPlatform& platform) {
  return std::make_shared<GtkPageReload>(platform);
}

}  // namespace tavro::platform
