// A second program for the drop tests: a small window that, dragged with the primary button,
// offers its arguments as files (text/uri-list), the way a file manager does, or one text
// (UTF8_STRING, text/plain and the other text targets), the way a text editor does.
//
// Usage: tavro-drag-source X Y FILE...        (the window's top-left corner on the screen)
//        tavro-drag-source --text X Y TEXT
#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;
std::string text;
bool offers_text = false;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  if (offers_text) {
    gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
    return;
  }
  std::vector<const gchar*> list;
  for (const auto& uri : uris) list.push_back(uri.c_str());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, const_cast<gchar**>(list.data()));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    offers_text = true;
    first = 2;
  }
  if (argc < first + 3) return 2;
  const int x = std::stoi(argv[first]);
  const int y = std::stoi(argv[first + 1]);
  if (offers_text) {
    text = argv[first + 2];
  } else {
    for (int i = first + 2; i < argc; ++i) {
      gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
      if (uri != nullptr) {
        uris.emplace_back(uri);
        g_free(uri);
      }
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "tavro-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  if (offers_text) {
    gtk_drag_source_add_text_targets(area);
  } else {
    gtk_drag_source_add_uri_targets(area);
  }
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
