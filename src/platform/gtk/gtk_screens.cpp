// Screens and window geometry over GDK. GDK works in logical pixels; the interface speaks
// physical pixels, so values are scaled by the window's or monitor's integer scale factor.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/window_error.hpp"

namespace tavro::platform {
namespace {

// How long each query waits for the main thread to answer. After that, the caller gets the
// fallback value passed to main() instead.
constexpr auto kMainWait = std::chrono::seconds(1);

// Turns a physical-pixel double into an unsigned size. NaN, infinities, zero and negatives give 0,
// and anything above 4294967295 is cut to that maximum.
std::uint32_t clamp_u32(double v) {
  if (!std::isfinite(v) || v <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(v, 4294967295.0));
}

// Converts a monitor's logical geometry and work area into physical pixels. The scale is raised to
// at least 1 so that a reported 0 cannot collapse every value. Example: x 1920, width 1280 at
// scale 2 gives position 3840 and width 2560.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  Monitor m;
  m.position = {geometry.x * scale, geometry.y * scale};
  m.size = {clamp_u32(1.0 * geometry.width * scale), clamp_u32(1.0 * geometry.height * scale)};
  m.work_position = {work.x * scale, work.y * scale};
  m.work_size = {clamp_u32(1.0 * work.width * scale), clamp_u32(1.0 * work.height * scale)};
  m.scale = scale;
  return m;
}

// Bumps the change counter with release ordering, so a reader that sees the new count also sees
// what came before it. Windows whose counter was never requested through shown_window_changes have
// none and are skipped.
void note_shown_change(gtk::WindowEntry* entry) {
  if (entry->shown_changes) entry->shown_changes->fetch_add(1, std::memory_order_release);
}

// Handler for configure-event, map-event and unmap-event, so that moves, resizes, showing and
// hiding all count as changes.
gboolean on_configure_or_map(GtkWidget*, GdkEvent*, gpointer entry) {
  note_shown_change(static_cast<gtk::WindowEntry*>(entry));
  return FALSE;  // others still see the event
}

void on_shown_property(GObject*, GParamSpec*, gpointer entry) {
  note_shown_change(static_cast<gtk::WindowEntry*>(entry));
}

void on_shown_destroy(GtkWidget*, gpointer entry) {
  note_shown_change(static_cast<gtk::WindowEntry*>(entry));
}

class GtkScreens final : public Screens {
 public:
  explicit GtkScreens(GtkPlatform& platform) : platform_(platform) {}

  // Gives nullopt when the label is unknown, when the widget has no GdkWindow yet (not realized),
  // when GDK finds no monitor, or when the main thread does not answer in time.
  std::optional<Monitor> window_monitor(const std::string& label) override {
    return main<std::optional<Monitor>>(
        [this, label]() -> std::optional<Monitor> {
          auto* entry = find(label);
          if (entry == nullptr) return std::nullopt;
          GdkWindow* window = gtk_widget_get_window(entry->window);
          if (window == nullptr) return std::nullopt;
          GdkMonitor* monitor =
              gdk_display_get_monitor_at_window(gdk_display_get_default(), window);
          if (monitor == nullptr) return std::nullopt;
          return monitor_of(monitor);
        },
        std::nullopt);
  }

  // Gives nullopt when the display names no primary monitor.
  std::optional<Monitor> primary_monitor() override {
    return main<std::optional<Monitor>>(
        []() -> std::optional<Monitor> {
          GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
          if (monitor == nullptr) return std::nullopt;
          return monitor_of(monitor);
        },
        std::nullopt);
  }

  // Null monitors are skipped, so the list can be shorter than the reported count. A timeout gives
  // an empty list.
  std::vector<Monitor> monitors() override {
    return main<std::vector<Monitor>>(
        [] {
          std::vector<Monitor> all;
          GdkDisplay* display = gdk_display_get_default();
          const int count = gdk_display_get_n_monitors(display);
          for (int i = 0; i < count; ++i) {
            if (auto* monitor = gdk_display_get_monitor(display, i))
              all.push_back(monitor_of(monitor));
          }
          return all;
        },
        {});
  }

  Result<PixelPoint> outer_position(const std::string& label) override {
    return with<PixelPoint>(
        label, [](gtk::WindowEntry& e) -> Result<PixelPoint> { return frame_origin(e); });
  }

  Result<PixelSize> outer_size(const std::string& label) override {
    return with<PixelSize>(label, [](gtk::WindowEntry& e) -> Result<PixelSize> {
      // The client size is widened to the frame extents once the window is mapped, so any frame
      // the window manager draws is counted. Example: 800x600 logical, frame 802x630, scale 2
      // gives 1604x1260.
      const int scale = gtk_widget_get_scale_factor(e.window);
      int width = 0;
      int height = 0;
      gtk_window_get_size(GTK_WINDOW(e.window), &width, &height);
      if (GdkWindow* window = gtk_widget_get_window(e.window);
          window != nullptr && gtk_widget_get_mapped(e.window)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(window, &frame);
        width = std::max(width, frame.width);
        height = std::max(height, frame.height);
      }
      return PixelSize{clamp_u32(1.0 * width * scale), clamp_u32(1.0 * height * scale)};
    });
  }

  // The client area only, with no frame, scaled to physical pixels.
  Result<PixelSize> inner_size(const std::string& label) override {
    return with<PixelSize>(label, [](gtk::WindowEntry& e) -> Result<PixelSize> {
      const int scale = gtk_widget_get_scale_factor(e.window);
      int width = 0;
      int height = 0;
      gtk_window_get_size(GTK_WINDOW(e.window), &width, &height);
      return PixelSize{clamp_u32(1.0 * width * scale), clamp_u32(1.0 * height * scale)};
    });
  }

  Result<double> scale_factor(const std::string& label) override {
    return with<double>(label, [](gtk::WindowEntry& e) -> Result<double> {
      return static_cast<double>(gtk_widget_get_scale_factor(e.window));
    });
  }

  // A hidden window gives a successful empty optional rather than an error. Only a visible one
  // reports its scale and frame origin.
  Result<std::optional<ShownWindow>> shown_window(const std::string& label) override {
    return with<std::optional<ShownWindow>>(
        label, [](gtk::WindowEntry& e) -> Result<std::optional<ShownWindow>> {
          if (!gtk_widget_get_visible(e.window)) return std::optional<ShownWindow>{};
          return std::optional<ShownWindow>{ShownWindow{
              static_cast<double>(gtk_widget_get_scale_factor(e.window)), frame_origin(e)}};
        });
  }

  std::shared_ptr<const std::atomic<std::uint64_t>> shown_window_changes(
      const std::string& label) override {
    return main<std::shared_ptr<const std::atomic<std::uint64_t>>>(
        [this, label]() -> std::shared_ptr<const std::atomic<std::uint64_t>> {
          // The counter is created on the first request, and the handlers are connected only then.
          // Later calls return the same shared counter, so the signals are never connected twice.
          // An unknown label or a timeout gives nullptr.
          auto* entry = find(label);
          if (entry == nullptr) return nullptr;
          if (!entry->shown_changes) {
            entry->shown_changes = std::make_shared<std::atomic<std::uint64_t>>(0);
            // The entry outlives its window: the platform keeps it until the end.
            for (const char* signal : {"configure-event", "map-event", "unmap-event"}) {
              g_signal_connect(entry->window, signal, G_CALLBACK(on_configure_or_map), entry);
            }
            for (const char* signal : {"notify::visible", "notify::scale-factor"}) {
              g_signal_connect(entry->window, signal, G_CALLBACK(on_shown_property), entry);
            }
            g_signal_connect(entry->window, "destroy", G_CALLBACK(on_shown_destroy), entry);
          }
          return entry->shown_changes;
        },
        nullptr);
  }

  Status set_position(const std::string& label, PixelPoint position) override {
    return change(label, [position](gtk::WindowEntry& e) {
      // Physical to logical by integer division, which truncates. Example: x 1001 at scale 2 moves
      // to logical 500.
      const int scale = std::max(1, gtk_widget_get_scale_factor(e.window));
      gtk_window_move(GTK_WINDOW(e.window), position.x / scale, position.y / scale);
    });
  }

  Status set_outer_size(const std::string& label, PixelSize size) override {
    // Our windows are undecorated: the outer size is the inner one, less any frame the window
    // manager adds.
    auto outer = outer_size(label);
    // Each of the two queries is its own main-thread round trip, and the outer size's error wins
    // when both fail.
    auto inner = inner_size(label);
    if (!outer.ok()) return std::move(outer).error();
    if (!inner.ok()) return std::move(inner).error();
    // The frame is outer minus inner, or 0 when inner is larger. Example: outer 1604x1260, inner
    // 1600x1200, asked 1000x800 gives frame 4x60 and inner size 996x740. The min() calls keep the
    // unsigned subtraction from wrapping below zero.
    const auto frame_w = outer.value().width - std::min(outer.value().width, inner.value().width);
    const auto frame_h =
        outer.value().height - std::min(outer.value().height, inner.value().height);
    return set_inner_size(label, {size.width - std::min(size.width, frame_w),
                                  size.height - std::min(size.height, frame_h)});
  }

  Status set_inner_size(const std::string& label, PixelSize size) override {
    return change(label, [size](gtk::WindowEntry& e) {
      // Scaled down like set_position, with at least 1 logical pixel in each dimension. Example:
      // width 1 at scale 2 gives 0, which is raised to 1.
      const int scale = std::max(1, gtk_widget_get_scale_factor(e.window));
      const int width = std::max(1, static_cast<int>(size.width / scale));
      const int height = std::max(1, static_cast<int>(size.height / scale));
      // A window that is not resizable also gets the size as its view's size request.
      if (!e.options.resizable) gtk_widget_set_size_request(GTK_WIDGET(e.view), width, height);
      gtk_window_resize(GTK_WINDOW(e.window), width, height);
    });
  }

  Status set_min_inner_size(const std::string& label, PixelSize size) override {
    return change(label, [size](gtk::WindowEntry& e) {
      const int scale = std::max(1, gtk_widget_get_scale_factor(e.window));
      const int width = std::max(1, static_cast<int>(size.width / scale));
      const int height = std::max(1, static_cast<int>(size.height / scale));
      // The watchdog sets the same minimum every two seconds; new hints would queue a resize
      // of the window and its page each time.
      if (e.min_width == width && e.min_height == height) return;
      // The last hints are cached on the entry; this is what the equality check above compares
      // against.
      e.min_width = width;
      e.min_height = height;
      GdkGeometry hints{};
      hints.min_width = width;
      hints.min_height = height;
      gtk_window_set_geometry_hints(GTK_WINDOW(e.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    });
  }

  // Both state queries give false while the window has no GdkWindow.
  Result<bool> is_minimized(const std::string& label) override {
    return state_has(label, GDK_WINDOW_STATE_ICONIFIED);
  }
  Result<bool> is_fullscreen(const std::string& label) override {
    return state_has(label, GDK_WINDOW_STATE_FULLSCREEN);
  }

  Status unminimize(const std::string& label) override {
    return change(label, [](gtk::WindowEntry& e) { gtk_window_deiconify(GTK_WINDOW(e.window)); });
  }

  Status set_always_on_top(const std::string& label, bool on_top) override {
    return change(label, [this, on_top](gtk::WindowEntry& e) {
      // Any explicit always-on-top call, true or false, drops the top-edge mark.
      // has_top_edge_level then reports false.
      top_edge_.erase(e.label);
      gtk_window_set_keep_above(GTK_WINDOW(e.window), on_top);
    });
  }

  Result<bool> has_top_edge_level(const std::string& label) override {
    return with<bool>(label, [this](gtk::WindowEntry& e) -> Result<bool> {
      // Reports only this object's own record of set_top_edge_level calls; the window manager is
      // not asked.
      return top_edge_.count(e.label) > 0;
    });
  }

  Status set_top_edge_level(const std::string& label) override {
    // X11 has no numbered levels: "above" is the highest a normal window gets, and panels
    // reserve their strip only through struts, which an undecorated keep-above window may cover.
    return change(label, [this](gtk::WindowEntry& e) {
      top_edge_.insert(e.label);
      gtk_window_set_keep_above(GTK_WINDOW(e.window), TRUE);
    });
  }

  Status set_ignore_pointer(const std::string& label, bool ignore) override {
    return change(label, [ignore](gtk::WindowEntry& e) {
      // The input shape decides where the X server delivers pointer events: empty lets every
      // click through to the window below, none takes them all again.
      if (ignore) {
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(e.window, empty);
        cairo_region_destroy(empty);
      } else {
        gtk_widget_input_shape_combine_region(e.window, nullptr);
      }
    });
  }

 private:
  // Lookup in the platform's window table. It is called only inside the main-thread lambdas, and
  // gives nullptr for an unknown label.
  gtk::WindowEntry* find(const std::string& label) { return platform_.internals().find(label); }

  // The top-left corner of the window's frame, in physical pixels (main thread).
  static PixelPoint frame_origin(gtk::WindowEntry& e) {
    // Once mapped, the frame extents give the corner including any decoration. Before that,
    // gtk_window_get_position gives the position GTK holds. Example: logical x 100 at scale 2
    // gives 200.
    const int scale = gtk_widget_get_scale_factor(e.window);
    int x = 0;
    int y = 0;
    if (GdkWindow* window = gtk_widget_get_window(e.window);
        window != nullptr && gtk_widget_get_mapped(e.window)) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(window, &frame);
      x = frame.x;
      y = frame.y;
    } else {
      gtk_window_get_position(GTK_WINDOW(e.window), &x, &y);
    }
    return PixelPoint{x * scale, y * scale};
  }

  template <class T, class Fn>
  T main(Fn work, T on_timeout) {
    // When the main thread yields no result within kMainWait, the caller's fallback is returned in
    // its place.
    auto result = run_on_main_and_wait(platform_, std::move(work), kMainWait);
    return result ? std::move(*result) : std::move(on_timeout);
  }

  template <class T, class Fn>
  Result<T> with(const std::string& label, Fn work) {
    // Captures by value: a late answer after the wait ran out must not touch the caller's frame.
    return main<Result<T>>(
        [this, label, work]() mutable -> Result<T> {
          auto* entry = find(label);
          // An unknown label and a timed-out wait both come back as window_unavailable, so callers
          // cannot tell the two apart.
          if (entry == nullptr) return window_unavailable(label);
          return work(*entry);
        },
        Result<T>(window_unavailable(label)));
  }

  template <class Fn>
  Status change(const std::string& label, Fn work) {
    // Like with(), but for actions without a value: the work runs on the entry and Ok is returned.
    // The timeout gives window_unavailable too.
    return main<Status>(
        [this, label, work]() mutable -> Status {
          auto* entry = find(label);
          if (entry == nullptr) return window_unavailable(label);
          work(*entry);
          return Ok{};
        },
        Status(window_unavailable(label)));
  }

  Result<bool> state_has(const std::string& label, GdkWindowState flag) {
    return with<bool>(label, [flag](gtk::WindowEntry& e) -> Result<bool> {
      GdkWindow* window = gtk_widget_get_window(e.window);
      return window != nullptr && (gdk_window_get_state(window) & flag) != 0;
    });
  }

  // Held by reference: the platform must outlive this object.
  GtkPlatform& platform_;
  // Entries are added by set_top_edge_level and removed only by set_always_on_top.
  std::set<std::string> top_edge_;  // main thread only
};

}  // namespace

// The returned object keeps a reference to the platform, so the platform must stay alive at least
// as long as it does.
std::shared_ptr<Screens> make_gtk_screens(GtkPlatform& platform) {
  return std::make_shared<GtkScreens>(platform);
}

}  // namespace tavro::platform
