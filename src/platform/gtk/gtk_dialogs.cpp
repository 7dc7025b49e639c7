/*
 * Shows GTK message dialogs and native file choosers, each parented to our active window. Every
 * call returns at once, and the result arrives later from the dialog's "response" signal. The
 * caller's completion is moved onto the heap and its ownership passes into that signal's data
 * pointer. The response handler takes it back, disconnects itself, reads the choice, destroys the
 * dialog and only then runs the completion. For file choosers, the completion's parameter type
 * decides whether a list of paths or a single optional path is read.
 */
#include "platform/gtk/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"

namespace tavro::platform {
namespace {

// The window the student is working in, so the dialog opens over it; none when no window of
// ours is active.
GtkWindow* active_window() {
  // The list is ours to free, but the windows in it are not, so only the list nodes are released
  // below.
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // An active window that is hidden would make a poor parent, so it is passed over and the
    // search goes on.
    if (gtk_window_is_active(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
      active = window;
      break;
    }
  }
  g_list_free(toplevels);
  return active;
}

// "*.[pP][dD][fF]": file names match their filter whatever the letter case.
std::string any_case_pattern(const std::string& extension) {
  // Glob characters are wrapped in brackets so they stand for themselves, and letters get both
  // cases, e.g. "a?" gives "*.[aA][?]".
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) != 0) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Nothing for an empty text: the chooser then uses its own (system-language) label.
const char* label_or_default(const std::string& label) {
  return label.empty() ? nullptr : label.c_str();
}

std::filesystem::path local_path_of(GFile* file) {
  gtk::GCharPtr path(g_file_get_path(file));
  return path ? std::filesystem::path(path.get()) : std::filesystem::path();
}

// Owns what a running dialog needs until its response arrives; the native chooser is kept
// alive by this holder, not by a window.
template <class Done>
struct Pending {
  gtk::GObjectPtr<GtkFileChooserNative> chooser;
  Done done;
};

template <class Done>
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taking ownership back here means the holder, with its chooser reference and completion, is
  // freed when this handler returns.
  std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
  // Disconnecting first keeps a second emission from freeing the same holder again.
  g_signal_handlers_disconnect_by_data(dialog, data);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  const bool accepted = response == GTK_RESPONSE_ACCEPT;
  // Chosen at compile time by the completion's signature: pick_files passes a vector callback, and
  // save_file passes an optional one.
  if constexpr (std::is_invocable_v<Done, std::vector<std::filesystem::path>>) {
    std::vector<std::filesystem::path> chosen;
    if (accepted) {
      // The list and each GFile in it are new references, released right after their paths are
      // copied out.
      GSList* files = gtk_file_chooser_get_files(chooser);
      for (GSList* item = files; item != nullptr; item = item->next) {
        chosen.push_back(local_path_of(G_FILE(item->data)));
      }
      g_slist_free_full(files, g_object_unref);
    }
    // The choice is read before the dialog is destroyed, and the completion runs only after that,
    // so it may open another dialog.
    gtk_native_dialog_destroy(dialog);
    pending->done(std::move(chosen));
  } else {
    std::optional<std::filesystem::path> target;
    if (accepted) {
      // gtk_file_chooser_get_file returns a new reference, so it is adopted, not referenced again.
      auto file = gtk::GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
      if (file) target = local_path_of(file.get());
    }
    gtk_native_dialog_destroy(dialog);
    pending->done(std::move(target));
  }
}

template <class Done>
void run_chooser(GtkFileChooserNative* chooser, Done done) {
  auto pending = std::make_unique<Pending<Done>>(
      Pending<Done>{gtk::GObjectPtr<GtkFileChooserNative>::adopt(chooser), std::move(done)});
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // release() hands the holder to the response handler, which deletes it.
  g_signal_connect(chooser, "response", G_CALLBACK(&on_response<Done>), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkDialogs final : public Dialogs {
 public:
  void show_message(const MessageDialog& dialog, std::function<void()> done) override {
    GtkMessageType type = GTK_MESSAGE_INFO;
    // Any kind other than warning or error is shown as information.
    if (dialog.kind == MessageKind::kWarning) type = GTK_MESSAGE_WARNING;
    if (dialog.kind == MessageKind::kError) type = GTK_MESSAGE_ERROR;
    GtkWidget* message = gtk_message_dialog_new(active_window(), GTK_DIALOG_MODAL, type,
                                                GTK_BUTTONS_OK, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(message), dialog.title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(message), TRUE);
    // Owned by the response handler from here on.
    auto held = std::make_unique<std::function<void()>>(std::move(done));
    g_signal_connect(
        message, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
          std::unique_ptr<std::function<void()>> finish(static_cast<std::function<void()>*>(data));
          g_signal_handlers_disconnect_by_data(self, data);
          // The dialog is gone before the completion runs, and an empty completion is skipped.
          gtk_widget_destroy(GTK_WIDGET(self));
          if (*finish) (*finish)();
        }),
        held.release());
    gtk_widget_show_all(message);
  }

  void pick_files(const OpenFilesDialog& dialog,
                  std::function<void(std::vector<std::filesystem::path>)> done) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        dialog.title.c_str(), active_window(), GTK_FILE_CHOOSER_ACTION_OPEN,
        label_or_default(dialog.buttons.accept), label_or_default(dialog.buttons.cancel));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), dialog.multiple);
    add_filters(GTK_FILE_CHOOSER(chooser), dialog.filters);
    run_chooser(chooser, std::move(done));
  }

  void save_file(const SaveFileDialog& dialog,
                 std::function<void(std::optional<std::filesystem::path>)> done) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        dialog.title.c_str(), active_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
        label_or_default(dialog.buttons.accept), label_or_default(dialog.buttons.cancel));
    auto* file_chooser = GTK_FILE_CHOOSER(chooser);
    // GTK asks before an existing file is replaced, so the completion only receives a path the
    // user confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    // Without a folder the chooser opens in its own default place.
    if (dialog.folder) gtk_file_chooser_set_current_folder(file_chooser, dialog.folder->c_str());
    gtk_file_chooser_set_current_name(file_chooser, dialog.suggested_name.c_str());
    add_filters(file_chooser, dialog.filters);
    run_chooser(chooser, std::move(done));
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_gtk_dialogs() { return std::make_unique<GtkDialogs>(); }

}  // namespace tavro::platform
