// Message and file dialogs. Every call is made on the main thread and its completion runs on
// the main thread once the student answered; nothing blocks while a dialog is open. The
// application reaches them as managed state: app.state<platform::Dialogs>().
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform {

enum class MessageKind { kInfo, kWarning, kError };

struct MessageDialog {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::kInfo;
};

struct FileFilter {
  std::string name;                     // e.g. "Dokumente"
  std::vector<std::string> extensions;  // without the dot, e.g. {"pdf", "docx"}
};

// The texts of a file dialog's two buttons, with "_" before the mnemonic letter. The caller
// chooses them in the program's own language; an empty text leaves the toolkit's default, which
// follows the system's language.
struct DialogButtons {
  std::string accept;  // e.g. "_Öffnen", "_Save"
  std::string cancel;  // e.g. "_Abbrechen", "_Cancel"
};

struct OpenFilesDialog {
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = true;
  DialogButtons buttons;
};

struct SaveFileDialog {
  std::string title;
  std::string suggested_name;
  std::optional<std::filesystem::path> folder;  // where the dialog starts
  std::vector<FileFilter> filters;
  DialogButtons buttons;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a message with the default button; done runs when it is dismissed.
  virtual void show_message(const MessageDialog& dialog, std::function<void()> done) = 0;
  // The chosen files; empty when cancelled.
  virtual void pick_files(const OpenFilesDialog& dialog,
                          std::function<void(std::vector<std::filesystem::path>)> done) = 0;
  // The chosen target; nothing when cancelled.
  virtual void save_file(const SaveFileDialog& dialog,
                         std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace tavro::platform
