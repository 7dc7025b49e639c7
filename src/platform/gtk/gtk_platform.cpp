#include "platform/gtk/gtk_platform.hpp"

#include <array>
#include <cstdio>
#include <future>
#include <mutex>
#include <utility>

#include "platform/app_origin.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/page_channel.hpp"
#include "platform/window_error.hpp"
#include "tavro/common/random.hpp"

namespace tavro::platform {

using gtk::GObjectPtr;
using gtk::WindowEntry;

namespace {

// How long a window operation asked for off the main thread waits for the main thread.
constexpr auto kMarshalTimeout = std::chrono::seconds(5);

// A page that dies again within this time after being reloaded is not reloaded again.
constexpr auto kCrashReloadQuietTime = std::chrono::seconds(30);

constexpr double kZoomStep = 1.1;
constexpr double kZoomMin = 0.3;
constexpr double kZoomMax = 4.0;

std::string hex_key(std::string key, const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const auto byte : bytes) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0x0f];
  }
  return key;
}

std::string random_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (!fill_random(bytes)) {
    // Only names a hidden function; any value works, a random one just keeps it unguessable.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(g_random_int());
  }
  return hex_key("__tavro_deliver_", bytes);
}

// The bytes mark's key must not be guessable, or an unguarded sender could forge it; without
// the system's randomness no key exists and every post as bytes is refused.
std::string random_sender_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (!fill_random(bytes)) return {};
  return hex_key(std::string(kBulkBodyKeyPrefix), bytes);
}

// --- window and view signal handlers (main thread) ---

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  // A close request never destroys the window: the handler decides (normally: hide).
  entry->owner->dispatch_window_event(*entry, {WindowEventKind::kCloseRequested});
  return TRUE;
}

void on_scale_factor_changed(GObject*, GParamSpec*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  const double scale = gtk_widget_get_scale_factor(entry->window);
  entry->owner->dispatch_window_event(*entry, {WindowEventKind::kScaleFactorChanged, scale});
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (!entry->options.zoom_hotkeys_enabled) return FALSE;
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  double zoom = webkit_web_view_get_zoom_level(entry->view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom = std::min(kZoomMax, zoom * kZoomStep);
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      zoom = std::max(kZoomMin, zoom / kZoomStep);
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      zoom = 1.0;
      break;
    default:
      return FALSE;
  }
  webkit_web_view_set_zoom_level(entry->view, zoom);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Pages never open windows of their own; links go out through open_external.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  const auto& guard = entry->options.navigation_guard;
  if (guard && !guard(uri != nullptr ? uri : "")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    entry->owner->dispatch_window_event(*entry, {WindowEventKind::kPageGone});
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  entry->origin = origin_of(uri != nullptr ? uri : "");
}

// A window whose page process died would stay blank; it gets its page again, unless the page
// died shortly after the last reload too (then reloading would only repeat the crash).
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  entry->owner->dispatch_window_event(*entry, {WindowEventKind::kPageGone});
  const auto now = std::chrono::steady_clock::now();
  const bool repeated =
      entry->last_crash_reload && now - *entry->last_crash_reload < kCrashReloadQuietTime;
  std::fprintf(stderr, "tavro: the page of window %s ended (%s)%s\n", entry->label.c_str(),
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash",
               repeated ? "" : "; loading it again");
  if (repeated) return;
  entry->last_crash_reload = now;
  webkit_web_view_load_uri(view, app_url(entry->options.url).c_str());
}

// --- automation ---

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  if (impl->creation_order.empty()) return nullptr;
  // The session asks for browsing contexts; it gets our windows, never new ones.
  auto* entry =
      impl->creation_order[impl->automation_views_handed_out % impl->creation_order.size()];
  ++impl->automation_views_handed_out;
  return entry->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->options.program_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), impl);
}

void apply_size(WindowEntry& entry) {
  auto* window = GTK_WINDOW(entry.window);
  const auto& o = entry.options;
  const int width = std::max(1, static_cast<int>(o.width));
  const int height = std::max(1, static_cast<int>(o.height));
  if (o.resizable) {
    gtk_window_set_default_size(window, width, height);
    GdkGeometry hints{};
    hints.min_width = std::max(1, static_cast<int>(o.min_width));
    hints.min_height = std::max(1, static_cast<int>(o.min_height));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  } else {
    // A window the user cannot resize takes the size of its content; the program resizes it
    // by changing that size.
    gtk_widget_set_size_request(GTK_WIDGET(entry.view), width, height);
  }
}

}  // namespace

void GtkPlatform::Impl::dispatch_window_event(WindowEntry& entry, const WindowEvent& event) {
  // Copies: a handler may add listeners while it runs.
  const auto handler = window_event_handler;
  auto it = listeners.find(entry.label);
  const auto copied = it == listeners.end() ? decltype(it->second){} : it->second;
  if (handler) handler(entry.label, event);
  for (const auto& listener : copied) listener(event);
}

// --- construction ---

GtkPlatform::GtkPlatform(ConstructionKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<GtkPlatform>> GtkPlatform::create(GtkPlatformOptions options) {
  // Process-wide names, set once (GLib warns about a second time).
  static std::once_flag names_once;
  std::call_once(names_once, [&options] {
    g_set_prgname(options.program_name.c_str());
    g_set_application_name(options.application_name.c_str());
  });
  // WebKit's GPU painting threads each keep an EGL context in thread-local storage. When such a
  // thread ends, its clean-up can free memory twice inside the EGL dispatch library (seen with
  // Mesa's software renderer), which ends the page's web process. Our pages are small enough to
  // paint without those threads; a value the environment already sets is kept. Set before GTK
  // and WebKit start any thread, since the web processes inherit it.
  g_setenv("WEBKIT_SKIA_GPU_PAINTING_THREADS", "0", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    return native_error("PLATFORM_DISPLAY",
                        "Die Bildschirmanzeige ist nicht verfügbar (keine grafische Sitzung).");
  }
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->main_thread = std::this_thread::get_id();
  impl->deliver_key = random_key();
  impl->sender_key = random_sender_key();
  // Asking EGL which driver draws takes tens of milliseconds, about as long as making the web
  // context below; the two run side by side (after GTK's start, which changes the environment).
  auto renderer = std::async(std::launch::async, [probe = impl->options.renderer_probe] {
    return detect_renderer(probe.get());
  });

  const auto& o = impl->options;
  WebKitWebsiteDataManager* data_manager =
      (o.automation || o.web_data_dir.empty())
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new(
                "base-data-directory", o.web_data_dir.c_str(), "base-cache-directory",
                o.web_cache_dir.empty() ? nullptr : o.web_cache_dir.c_str(), nullptr);
  impl->context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data_manager));
  g_object_unref(data_manager);

  auto* security = webkit_web_context_get_security_manager(impl->context.get());
  const std::string scheme(kAppScheme);
  // Secure: pages are secure contexts (Web Crypto, storage); CORS-enabled: module scripts and
  // module workers load from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  gtk::register_app_scheme(impl->context.get(), *impl);
  impl->bridge_script = page_bridge_script(impl->deliver_key, renderer.get(), impl->sender_key);

  if (o.automation) {
    webkit_web_context_set_automation_allowed(impl->context.get(), TRUE);
    g_signal_connect(impl->context.get(), "automation-started", G_CALLBACK(on_automation_started),
                     impl.get());
  }
  return std::make_unique<GtkPlatform>(ConstructionKey{}, std::move(impl));
}

GtkPlatform::~GtkPlatform() {
  auto& impl = *impl_;
  impl.queue->close();
  impl.command_sink = nullptr;
  impl.window_event_handler = nullptr;
  impl.listeners.clear();
  if (impl.context) {
    g_signal_handlers_disconnect_by_data(impl.context.get(), &impl);
  }
  for (auto* entry : impl.creation_order) {
    g_signal_handlers_disconnect_by_data(entry->window, entry);
    g_signal_handlers_disconnect_by_data(entry->view, entry);
    if (entry->content) g_signal_handlers_disconnect_by_data(entry->content.get(), entry);
    gtk_widget_destroy(entry->window);
  }
  impl.creation_order.clear();
  impl.windows.clear();
}

// --- run loop ---

int GtkPlatform::run(std::function<void()> on_ready) {
  post(std::move(on_ready));
  gtk_main();
  return impl_->exit_status;
}

void GtkPlatform::request_exit(int status) {
  post([impl = impl_.get(), status] {
    if (!impl->exit_requested) {
      impl->exit_requested = true;
      impl->exit_status = status;
    }
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

bool GtkPlatform::exit_requested() const { return impl_->exit_requested; }

void GtkPlatform::post(std::function<void()> work) {
  if (work) impl_->queue->post(std::move(work));
}

bool GtkPlatform::on_main_thread() const { return impl_->on_main_thread(); }

void GtkPlatform::set_asset_server(AssetServer server) {
  std::lock_guard lock(impl_->asset_server_mutex);
  impl_->asset_server = std::make_shared<const AssetServer>(std::move(server));
}

void GtkPlatform::set_command_sink(CommandSink sink) { impl_->command_sink = std::move(sink); }

void GtkPlatform::set_window_event_handler(WindowEventHandler handler) {
  impl_->window_event_handler = std::move(handler);
}

// --- windows ---

namespace {

// Runs a window operation on the main thread, from whichever thread asks.
template <class Fn>
auto on_main(GtkPlatform& platform, Fn work, decltype(work()) on_timeout) -> decltype(work()) {
  if (platform.on_main_thread()) return work();
  auto result = run_on_main_and_wait(platform, std::move(work), kMarshalTimeout);
  return result ? std::move(*result) : std::move(on_timeout);
}

}  // namespace

Status GtkPlatform::create_window(const WindowOptions& options) {
  return on_main(
      *this,
      [this, &options]() -> Status {
        auto& impl = *impl_;
        if (impl.find(options.label) != nullptr || options.label.empty()) {
          return window_unavailable(options.label);
        }
        auto entry = std::make_unique<WindowEntry>();
        entry->owner = &impl;
        entry->label = options.label;
        entry->options = options;

        entry->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        auto* window = GTK_WINDOW(entry->window);
        gtk_window_set_title(window, options.title.c_str());
        gtk_window_set_decorated(window, options.decorations);
        gtk_window_set_resizable(window, options.resizable);
        gtk_window_set_keep_above(window, options.always_on_top);
        // GTK keeps the wish and asks the window manager again at every map (the bar is hidden
        // and shown often); on X11 it sets _NET_WM_DESKTOP to all desktops.
        if (options.on_all_desktops) gtk_window_stick(window);
        gtk_window_set_focus_on_map(window, options.focused);
        if (options.transparent) {
          GdkScreen* screen = gtk_widget_get_screen(entry->window);
          if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(entry->window, rgba);
          }
          gtk_widget_set_app_paintable(entry->window, TRUE);
        }

        gtk::attach_page_bridge(*entry);
        auto* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        if (impl.options.automation) {
          webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        }
        entry->view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", impl.context.get(), "user-content-manager",
            entry->content.get(), "settings", settings, "is-controlled-by-automation",
            impl.options.automation ? TRUE : FALSE, nullptr));
        g_object_unref(settings);
        if (options.transparent) {
          const GdkRGBA clear{0.0, 0.0, 0.0, 0.0};
          webkit_web_view_set_background_color(entry->view, &clear);
        }
        gtk::attach_whole_view_paint(*entry);
        gtk_container_add(GTK_CONTAINER(entry->window), GTK_WIDGET(entry->view));
        gtk_widget_show(GTK_WIDGET(entry->view));
        apply_size(*entry);

        auto* raw = entry.get();
        g_signal_connect(entry->window, "delete-event", G_CALLBACK(on_delete_event), raw);
        g_signal_connect(entry->window, "notify::scale-factor", G_CALLBACK(on_scale_factor_changed),
                         raw);
        g_signal_connect(entry->window, "key-press-event", G_CALLBACK(on_key_press), raw);
        g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
        g_signal_connect(entry->view, "load-changed", G_CALLBACK(on_load_changed), raw);
        g_signal_connect(entry->view, "web-process-terminated",
                         G_CALLBACK(on_web_process_terminated), raw);
        // Without it (the bar), dropped files reach the page as drag-and-drop data.
        if (options.drag_drop_enabled) gtk::attach_file_drop(*raw);
        // After the file drops: the drags those take never reach WebKit.
        gtk::attach_web_drop(*raw);

        webkit_web_view_load_uri(entry->view, app_url(options.url).c_str());
        if (options.visible) {
          gtk_widget_show(entry->window);
          if (options.focused) gtk_widget_grab_focus(GTK_WIDGET(entry->view));
        }
        impl.creation_order.push_back(raw);
        impl.windows.emplace(options.label, std::move(entry));
        return Ok{};
      },
      Status(window_unavailable(options.label)));
}

namespace {

template <class Fn>
Status with_window(GtkPlatform& platform, GtkPlatform::Impl& impl, const std::string& label,
                   Fn change) {
  return on_main(
      platform,
      [&impl, &label, &change]() -> Status {
        auto* entry = impl.find(label);
        if (entry == nullptr) return window_unavailable(label);
        change(*entry);
        return Ok{};
      },
      Status(window_unavailable(label)));
}

}  // namespace

Status GtkPlatform::show_window(const std::string& label) {
  return with_window(*this, *impl_, label, [](WindowEntry& e) {
    gtk_window_deiconify(GTK_WINDOW(e.window));
    gtk_widget_show(e.window);
  });
}

Status GtkPlatform::hide_window(const std::string& label) {
  return with_window(*this, *impl_, label, [](WindowEntry& e) { gtk_widget_hide(e.window); });
}

Status GtkPlatform::focus_window(const std::string& label) {
  return with_window(*this, *impl_, label, [](WindowEntry& e) {
    gtk_window_present_with_time(GTK_WINDOW(e.window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(e.view));
  });
}

Status GtkPlatform::set_window_title(const std::string& label, const std::string& title) {
  return with_window(*this, *impl_, label, [&title](WindowEntry& e) {
    gtk_window_set_title(GTK_WINDOW(e.window), title.c_str());
  });
}

Status GtkPlatform::minimize_window(const std::string& label) {
  return with_window(*this, *impl_, label,
                     [](WindowEntry& e) { gtk_window_iconify(GTK_WINDOW(e.window)); });
}

Status GtkPlatform::toggle_maximize_window(const std::string& label) {
  return with_window(*this, *impl_, label, [](WindowEntry& e) {
    auto* window = GTK_WINDOW(e.window);
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  });
}

Status GtkPlatform::start_dragging_window(const std::string& label) {
  return with_window(*this, *impl_, label, [](WindowEntry& e) {
    // The page asks on mouse-down; by now the press is no longer the current event, so the
    // move starts from where the pointer is, with the primary button held.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(e.window));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(e.window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  });
}

bool GtkPlatform::window_exists(const std::string& label) const {
  auto& self = const_cast<GtkPlatform&>(*this);
  return on_main(
      self, [this, &label] { return impl_->find(label) != nullptr; }, false);
}

bool GtkPlatform::is_window_visible(const std::string& label) const {
  auto& self = const_cast<GtkPlatform&>(*this);
  return on_main(
      self,
      [this, &label] {
        auto* entry = impl_->find(label);
        return entry != nullptr && gtk_widget_get_visible(entry->window);
      },
      false);
}

bool GtkPlatform::is_window_maximized(const std::string& label) const {
  auto& self = const_cast<GtkPlatform&>(*this);
  return on_main(
      self,
      [this, &label] {
        auto* entry = impl_->find(label);
        return entry != nullptr && gtk_window_is_maximized(GTK_WINDOW(entry->window));
      },
      false);
}

std::vector<std::string> GtkPlatform::window_labels() const {
  auto& self = const_cast<GtkPlatform&>(*this);
  return on_main(
      self,
      [this] {
        std::vector<std::string> labels;
        for (const auto& [label, entry] : impl_->windows) labels.push_back(label);
        return labels;
      },
      std::vector<std::string>{});
}

void GtkPlatform::add_window_listener(const std::string& label,
                                      std::function<void(const WindowEvent&)> listener) {
  auto add = [impl = impl_.get(), label, listener = std::move(listener)]() mutable {
    impl->listeners[label].push_back(std::move(listener));
  };
  if (on_main_thread()) {
    add();
  } else {
    post(std::move(add));
  }
}

// --- events ---

void GtkPlatform::emit_to_label(const std::string& label, const std::string& event,
                                std::string payload_json) {
  post([impl = impl_.get(), label, event, payload = std::move(payload_json)] {
    if (auto* entry = impl->find(label)) gtk::deliver_event(*entry, event, payload);
  });
}

bool GtkPlatform::deliver_to_label(const std::string& label, const std::string& event,
                                   const std::string& payload_json) {
  auto* entry = impl_->find(label);
  if (entry == nullptr || entry->origin != kAppOrigin) return false;
  gtk::deliver_event(*entry, event, payload_json);
  return true;
}

void GtkPlatform::emit_to_all(const std::string& event, std::string payload_json) {
  post([impl = impl_.get(), event, payload = std::move(payload_json)] {
    for (auto* entry : impl->creation_order) gtk::deliver_event(*entry, event, payload);
  });
}

}  // namespace tavro::platform
