// Window outlines through GDK, which sets the X Shape extension's bounding shape. The shape is
// set only while the screen has no compositing manager; when one starts, the windows become
// whole again (their transparent parts are then blended), and when it goes away they are cut
// to their drawn area once more.
//
// A held window that was hidden is veiled: an empty bounding shape set on the X window itself,
// behind GDK's back. GDK drops every repaint outside the outline it knows of, and WebKit draws
// no further frame of a page until the last one was painted; so with an empty outline of GDK's
// own the page would stop after one frame, while the veil lets it draw on unseen.
#include <map>
#include <utility>

#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_internal.hpp"

// Last: Xlib's macros (Status, None) would break the declarations above.
// clang-format off
#include <gdk/gdkx.h>
#include <X11/extensions/shape.h>
// clang-format on

namespace tavro::platform {
namespace {

class GtkWindowShapes final : public WindowShapes {
 public:
  explicit GtkWindowShapes(GtkPlatform& platform) : platform_(platform) {}

  ~GtkWindowShapes() override {
    if (screen_ != nullptr && composited_handler_ != 0) {
      g_signal_handler_disconnect(screen_, composited_handler_);
    }
  }
  GtkWindowShapes(const GtkWindowShapes&) = delete;
  GtkWindowShapes& operator=(const GtkWindowShapes&) = delete;

  void set_drawn_area(const std::string& label, std::vector<ShapeRect> area) override {
    if (!platform_.on_main_thread()) {
      platform_.post([this, label, area = std::move(area)]() mutable {
        set_drawn_area(label, std::move(area));
      });
      return;
    }
    watch_compositing();
    auto& shape = shapes_[label];
    shape.area = std::move(area);
    apply(label, shape);
  }

  void hold(const std::string& label) override {
    auto* entry = platform_.internals().find(label);
    if (entry == nullptr) return;
    watch_compositing();
    auto& shape = shapes_[label];
    if (shape.held) return;
    shape.held = true;
    if (!gtk_widget_get_visible(entry->window)) shape.veiled = veil(*entry);
  }

  void release(const std::string& label) override {
    auto* entry = platform_.internals().find(label);
    auto& shape = shapes_[label];
    if (entry == nullptr || !shape.held) return;
    shape.held = false;
    if (std::exchange(shape.veiled, false) && !will_cut(*entry, shape)) {
      // Nothing of GDK's replaces the veil: it goes here. (A cut outline replaces it below.)
      if (GdkWindow* window = gtk_widget_get_window(entry->window)) {
        XShapeCombineMask(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0, 0,
                          None, ShapeSet);
      }
    }
    apply(label, shape);
  }

 private:
  struct Shape {
    std::vector<ShapeRect> area;
    bool cut = false;     // the window carries a bounding shape of GDK's now
    bool held = false;    // the outline stays as it is until the release
    bool veiled = false;  // held while hidden: an empty bounding shape of the X window's own
  };

  // An empty bounding shape on the X window: nothing of it shows or takes the pointer. False
  // where there is no X window to veil (then the window shows as it is drawn).
  static bool veil(gtk::WindowEntry& entry) {
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(entry.window))) return false;
    gtk_widget_realize(entry.window);
    GdkWindow* window = gtk_widget_get_window(entry.window);
    if (window == nullptr) return false;
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0,
                            0, nullptr, 0, ShapeSet, YXBanded);
    return true;
  }

  static bool will_cut(gtk::WindowEntry& entry, const Shape& shape) {
    GdkScreen* screen = gtk_widget_get_screen(entry.window);
    const bool composited = screen != nullptr && gdk_screen_is_composited(screen);
    return !composited && !shape.area.empty();
  }

  void watch_compositing() {
    if (screen_ != nullptr) return;
    screen_ = gdk_screen_get_default();
    if (screen_ == nullptr) return;
    composited_handler_ =
        g_signal_connect(screen_, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                           static_cast<GtkWindowShapes*>(self)->apply_all();
                         }),
                         this);
  }

  void apply_all() {
    for (auto& [label, shape] : shapes_) apply(label, shape);
  }

  void apply(const std::string& label, Shape& shape) {
    auto* entry = platform_.internals().find(label);
    if (entry == nullptr) return;
    const bool cut = will_cut(*entry, shape);
    if (shape.held) {
      // The page learns now how it will be shown, so that what it draws meanwhile fits.
      tell_page(label, cut);
      return;
    }
    if (!cut) {
      // With a compositor the window was never cut unless one came and went: only then is
      // there a shape to take away.
      if (shape.cut) gtk_widget_shape_combine_region(entry->window, nullptr);
      shape.cut = false;
      tell_page(label, false);
      return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const ShapeRect& rect : shape.area) {
      const cairo_rectangle_int_t part{rect.x, rect.y, rect.width, rect.height};
      cairo_region_union_rectangle(region, &part);
    }
    // GTK keeps the region and sets it again whenever the window is realized anew.
    // GDK keeps a bounding shape it applied earlier when it is only replaced by a smaller one
    // (the island closing after it had opened); taken away first, the new one always holds.
    if (shape.cut) gtk_widget_shape_combine_region(entry->window, nullptr);
    gtk_widget_shape_combine_region(entry->window, region);
    cairo_region_destroy(region);
    shape.cut = true;
    tell_page(label, true);
  }

  // The page learns at every outline it is given whether the window is cut to it. In a cut
  // window what the page animates outside the outline is not seen, and what it stops drawing
  // inside stays black until the outline shrinks; so such a page changes its shape at once.
  // Told each time, because a page loaded again after its process died has not heard it yet.
  void tell_page(const std::string& label, bool cut) {
    platform_.emit_to_label(label, kWindowCutEvent, cut ? "true" : "false");
  }

  GtkPlatform& platform_;
  std::map<std::string, Shape> shapes_;  // main thread only
  GdkScreen* screen_ = nullptr;
  gulong composited_handler_ = 0;
};

}  // namespace

std::shared_ptr<WindowShapes> make_gtk_window_shapes(GtkPlatform& platform) {
  return std::make_shared<GtkWindowShapes>(platform);
}

}  // namespace tavro::platform
