// The floor of the start-up benchmark: the least a GTK3 + WebKitGTK program does to show the
// same two windows (a small undecorated bar and a workspace) with tiny pages served from a
// custom secure scheme, drivable by WebKitWebDriver ("--automation"). tavro-desktop's start-up
// and memory are measured against it (bench/cold-start.sh).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr const char* kScheme = "floor";

struct Window {
  const char* role;
  int width;
  int height;
  bool decorated;
  GtkWidget* view = nullptr;
};

std::array<Window, 2> windows{{{"bar", 320, 220, false}, {"workspace", 1080, 760, true}}};
std::size_t views_handed_out = 0;

// floor://app/<role>: a page that only names its window, as the real pages do once booted.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string role = webkit_uri_scheme_request_get_path(request) + 1;
  const std::string page = "<!doctype html><html data-window=\"" + role +
                           "\"><head><meta charset=\"utf-8\"><title>" + role +
                           "</title></head><body>" + role + "</body></html>";
  GInputStream* stream = g_memory_input_stream_new_from_data(
      g_strdup(page.c_str()), static_cast<gssize>(page.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
  g_object_unref(stream);
}

WebKitWebView* create_web_view(WebKitAutomationSession*, gpointer) {
  // The driver asks for browsing contexts; it gets the two windows, never new ones.
  return WEBKIT_WEB_VIEW(windows[views_handed_out++ % windows.size()].view);
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tavro-floor");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool automation = false;
  for (int i = 1; i < argc; ++i)
    automation = automation || std::strcmp(argv[i], "--automation") == 0;

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  }

  for (auto& window : windows) {
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(top), window.role);
    gtk_window_set_default_size(GTK_WINDOW(top), window.width, window.height);
    gtk_window_set_decorated(GTK_WINDOW(top), window.decorated);
    g_signal_connect(top, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    window.view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "is-controlled-by-automation", automation, nullptr));
    gtk_container_add(GTK_CONTAINER(top), window.view);
    const std::string uri = std::string(kScheme) + "://app/" + window.role;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(window.view), uri.c_str());
    gtk_widget_show_all(top);
  }
  gtk_main();
  g_object_unref(context);
  return 0;
}
