// Partial repaints of a web view. WebKitGTK 3 draws a frame from a shared-memory or mapped
// buffer with its picture turned upside down, and fills the clip rectangle it was given in that
// turned space: a clip that does not reach over the whole height fills the mirrored band
// instead (the band at the top is filled from the bottom of the frame, clipped away, and stays
// empty). Whole-view repaints, which WebKit asks for after every frame, come out right; a
// repaint of only part of the view does not. Such partial repaints are what an X server without
// a compositing manager asks for: the part of a window that another window uncovered (the bar's
// island closing over the workspace, a dialog going away), and every repaint of the bar while it
// is cut to its island, whose area is all that the X server lets it draw. They came out as
// black (the bar, transparent where nothing is drawn) or as the window's plain background (the
// workspace).
//
// Here a partial repaint draws the whole view into an image of its own, where the clip is the
// whole view, and copies the asked-for part from it; a whole-view repaint goes to WebKit as it
// is.
#include <memory>

#include "platform/gtk/gtk_internal.hpp"
#include "platform/view_repaint.hpp"

namespace tavro::platform::gtk {
namespace {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer) {
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;  // nothing to draw
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  const ViewRect asked{clip.x, clip.y, clip.width, clip.height};
  if (covers_whole_view(asked, allocation.width, allocation.height)) return FALSE;
  GdkWindow* window = gtk_widget_get_window(view);
  if (window == nullptr) return FALSE;
  const int scale = gtk_widget_get_scale_factor(view);
  std::unique_ptr<cairo_surface_t, SurfaceRelease> whole(gdk_window_create_similar_image_surface(
      window, CAIRO_FORMAT_ARGB32, allocation.width * scale, allocation.height * scale, scale));
  if (whole == nullptr || cairo_surface_status(whole.get()) != CAIRO_STATUS_SUCCESS) return FALSE;
  {
    std::unique_ptr<cairo_t, ContextRelease> offscreen(cairo_create(whole.get()));
    GTK_WIDGET_GET_CLASS(view)->draw(view, offscreen.get());
  }
  cairo_surface_flush(whole.get());
  cairo_save(cr);
  cairo_set_source_surface(cr, whole.get(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;  // drawn; WebKit's own handler would fill the mirrored band once more
}

}  // namespace

void attach_whole_view_paint(WindowEntry& entry) {
  // Before WebKit's class handler, which it replaces for partial repaints.
  g_signal_connect(entry.view, "draw", G_CALLBACK(on_view_draw), nullptr);
}

}  // namespace tavro::platform::gtk
