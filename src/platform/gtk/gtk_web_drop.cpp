// Drags that WebKit takes itself: text, links, and files on a view without our own file-drop
// handling (the bar). Two faults of WebKit's GTK 3 drop target are mended here, in handlers that
// run before WebKit's own:
//
// - WebKit enters the page at the point GTK passes with the drag's data, and GTK knows that
//   point only for a drop: during a motion it is (0, 0). dragenter went to whatever lies in the
//   page's top-left corner (on the bar: the transparent area beside the island, which takes no
//   drop). The data is handed on with the point of the motion that asked for it instead.
// - WebKit answers a position of the drag (XdndStatus) only when the page's choice of action
//   differs from the one it sent last, so a position may go unanswered. The dragging program
//   sends no further position until its last one was answered: the drag stalls, the page hears
//   nothing after dragenter, and the release cancels it. Every position is answered here with
//   the page's latest choice for this drag (none before it chose); WebKit sends its own answer
//   afterwards whenever the choice changes.
//
// WebKitGTK also never hands the files of a dropped URI list to the page (no "Files", an empty
// "text/uri-list"). On a view without our own file-drop handling (the bar) the page still sees
// the drag for its preview, but a drop that carries local files is taken here and its paths go
// to the window-event handlers, which grant them and tell the page, as on the workspace.
#include "platform/gtk/gtk_internal.hpp"

namespace tavro::platform::gtk {
namespace {

constexpr const char* kDataReceived = "drag-data-received";
constexpr const char* kUriList = "text/uri-list";

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (entry->web_drag.get() != context) {
    entry->web_drag = GObjectPtr<GdkDragContext>::retain(context);
    entry->web_drag_files.clear();
  }
  entry->web_drag_x = x;
  entry->web_drag_y = y;
  gdk_drag_status(context, gdk_drag_context_get_selected_action(context), time);
  return FALSE;  // WebKit's handler goes on with the motion
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* selection, guint info, guint time, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (entry->web_drag_redelivering || entry->web_drag.get() != context) return;
  if (!entry->options.drag_drop_enabled &&
      gtk_selection_data_get_target(selection) == gdk_atom_intern_static_string(kUriList)) {
    entry->web_drag_files = local_file_paths(selection);
  }
  if (x == entry->web_drag_x && y == entry->web_drag_y) return;
  g_signal_stop_emission_by_name(widget, kDataReceived);
  entry->web_drag_redelivering = true;
  g_signal_emit_by_name(widget, kDataReceived, context, entry->web_drag_x, entry->web_drag_y,
                        selection, info, time);
  entry->web_drag_redelivering = false;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (entry->options.drag_drop_enabled || entry->web_drag.get() != context ||
      entry->web_drag_files.empty()) {
    return FALSE;  // WebKit drops it into the page
  }
  WindowEvent event{WindowEventKind::kDragDrop};
  event.paths = std::move(entry->web_drag_files);
  entry->web_drag_files.clear();
  gtk_drag_finish(context, TRUE, FALSE, time);
  entry->owner->dispatch_window_event(*entry, event);
  return TRUE;
}

}  // namespace

void attach_web_drop(WindowEntry& entry) {
  GtkWidget* view = GTK_WIDGET(entry.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &entry);
  g_signal_connect(view, kDataReceived, G_CALLBACK(on_drag_data_received), &entry);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &entry);
}

}  // namespace tavro::platform::gtk
