// Files dragged from other programs onto a window whose own file-drop handling is on. Our
// handlers run before WebKit's (they are connected to the view, WebKit's are class handlers):
// a drag that offers a list of URIs is taken here, answered as a copy, and its files reach
// the window-event handlers with their local paths; every other drag (text, links from a page)
// stays with WebKit.
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.hpp"

namespace tavro::platform::gtk {
namespace {

constexpr const char* kUriList = "text/uri-list";

GdkAtom uri_list_target(GdkDragContext* context) {
  const GdkAtom wanted = gdk_atom_intern_static_string(kUriList);
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == wanted) return wanted;
  }
  return GDK_NONE;
}

void dispatch(WindowEntry& entry, WindowEventKind kind, std::vector<std::string> paths = {}) {
  WindowEvent event{kind};
  event.paths = std::move(paths);
  entry.owner->dispatch_window_event(entry, event);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (uri_list_target(context) == GDK_NONE) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  const bool entering = !entry->file_drag_inside;
  entry->file_drag_inside = true;
  dispatch(*entry, entering ? WindowEventKind::kDragEnter : WindowEventKind::kDragOver);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (!entry->file_drag_inside) return;
  entry->file_drag_inside = false;
  dispatch(*entry, WindowEventKind::kDragLeave);
  if (uri_list_target(context) != GDK_NONE) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  const GdkAtom target = uri_list_target(context);
  if (target == GDK_NONE) return FALSE;
  entry->file_drop_pending = true;
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (!entry->file_drop_pending) return;  // a drag WebKit asked for itself
  entry->file_drop_pending = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto paths = local_file_paths(selection);
  gtk_drag_finish(context, TRUE, FALSE, time);
  dispatch(*entry, WindowEventKind::kDragDrop, std::move(paths));
}

}  // namespace

std::vector<std::string> local_file_paths(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // Only local files have a path; other addresses are not files we can grant.
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  return paths;
}

void attach_file_drop(WindowEntry& entry) {
  GtkWidget* view = GTK_WIDGET(entry.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &entry);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &entry);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &entry);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &entry);
}

}  // namespace tavro::platform::gtk
