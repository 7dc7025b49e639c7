// Shared between the GTK platform's source files; not part of the platform interface.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/bulk_transfers.hpp"
#include "platform/command_request.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_queue.hpp"

namespace tavro::platform {

namespace gtk {

// One window with its web view. Lives until the platform ends; closing only hides it.
struct WindowEntry {
  GtkPlatform::Impl* owner = nullptr;
  std::string label;
  WindowOptions options;
  GtkWidget* window = nullptr;    // owned: destroyed by the platform at the end
  WebKitWebView* view = nullptr;  // child of window
  GObjectPtr<WebKitUserContentManager> content;
  // Origin of the page now committed in the view, from the view's own address.
  std::string origin;
  // A drag of files is over the view; its drop's data has been asked for.
  bool file_drag_inside = false;
  bool file_drop_pending = false;
  // The latest drag WebKit takes on the view, with the view point of its latest motion.
  GObjectPtr<GdkDragContext> web_drag;
  int web_drag_x = 0;
  int web_drag_y = 0;
  // The minimum size last given, in GTK units (0 x 0: none yet).
  int min_width = 0;
  int min_height = 0;
  bool web_drag_redelivering = false;
  // Local files that drag offers (from its URI list), on a view without our file-drop handling.
  std::vector<std::string> web_drag_files;
  // Moves on at every change of the window's visibility, position or scale (made on first
  // request by the screens facility; read by watchers on other threads).
  std::shared_ptr<std::atomic<std::uint64_t>> shown_changes;
  // When the page was last loaded again after its process died.
  std::optional<std::chrono::steady_clock::time_point> last_crash_reload;
};

// The page channel of one web view: registers the message handler and the injected script.
// Replies too large for script text are held in impl.bulk for the page to fetch.
void attach_page_bridge(WindowEntry& entry);
// The reply channel of one message: `deliver` gets the reply's text on the main thread.
Reply make_text_reply(GtkPlatform::Impl& impl, std::function<void(std::string)> deliver);
// Answers a request to tavro://localhost with `body` (not taken); `no_store` keeps the web
// view from caching it.
void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const char* reason,
                           GBytes* body, const std::string& content_type,
                           const std::optional<std::string>& policy, bool no_store = false);
// Serves tavro://localhost/.bulk/TOKEN: a held reply (GET) or an allowed message (POST).
void serve_bulk(WebKitURISchemeRequest* request, GtkPlatform::Impl& impl, std::string_view token);
// Takes drags of files on the view before WebKit (windows with file-drop handling on).
void attach_file_drop(WindowEntry& entry);
// The local files of a dropped URI list, in its order; other addresses are left out.
std::vector<std::string> local_file_paths(GtkSelectionData* selection);
// Mends WebKit's handling of the drags it takes itself (text, links, files on the bar).
void attach_web_drop(WindowEntry& entry);
// Draws repaints of part of the view through an image of the whole view (WebKit fills a
// partial one in the wrong place).
void attach_whole_view_paint(WindowEntry& entry);
// Hands one event to a window's page (main thread).
void deliver_event(WindowEntry& entry, const std::string& event, const std::string& payload_json);

// Serves tavro://localhost/... from the asset server.
void register_app_scheme(WebKitWebContext* context, GtkPlatform::Impl& impl);

}  // namespace gtk

struct GtkPlatform::Impl {
  GtkPlatformOptions options;
  std::thread::id main_thread;
  std::shared_ptr<gtk::MainQueue> queue = std::make_shared<gtk::MainQueue>();
  gtk::GObjectPtr<WebKitWebContext> context;
  std::string deliver_key;
  // The value of the bytes mark only the bridge puts on its posts (see kBulkBodyHeader).
  std::string sender_key;
  std::string bridge_script;

  // Large messages and replies on their way as bytes (shared with answering threads).
  std::shared_ptr<BulkTransfers> bulk = std::make_shared<BulkTransfers>();
  std::shared_ptr<const AssetServer> asset_server;  // read on worker threads through a copy
  std::mutex asset_server_mutex;
  CommandSink command_sink;
  WindowEventHandler window_event_handler;

  std::map<std::string, std::unique_ptr<gtk::WindowEntry>> windows;
  std::vector<gtk::WindowEntry*> creation_order;
  // Per-window listeners by label; a listener may be added before its window exists.
  std::map<std::string, std::vector<std::function<void(const WindowEvent&)>>> listeners;
  std::size_t automation_views_handed_out = 0;

  bool exit_requested = false;
  int exit_status = 0;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
  gtk::WindowEntry* find(const std::string& label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  std::shared_ptr<const AssetServer> current_asset_server() {
    std::lock_guard lock(asset_server_mutex);
    return asset_server;
  }
  void dispatch_window_event(gtk::WindowEntry& entry, const WindowEvent& event);
};

}  // namespace tavro::platform
