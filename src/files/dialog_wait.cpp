#include "files/dialog_wait.hpp"

#include <future>
#include <memory>
#include <utility>

#include "tavro/common/native_error.hpp"

namespace tavro::files {
namespace {

// Opens a dialog through `open` on the main thread and waits for the value its completion
// hands over. A completion that is dropped unanswered breaks the promise, which ends the wait.
template <class Value, class Open>
Result<Value> ask_on_main_thread(app::App& app, Open open) {
  platform::Dialogs* dialogs = app.state<platform::Dialogs>();
  if (dialogs == nullptr || app.platform().on_main_thread()) return native_state_error_record();
  auto answer = std::make_shared<std::promise<Value>>();
  auto answered = answer->get_future();
  app.platform().post([dialogs, answer, open = std::move(open)]() mutable {
    auto once = std::make_shared<std::shared_ptr<std::promise<Value>>>(std::move(answer));
    open(*dialogs, [once](Value value) {
      if (auto promise = std::exchange(*once, nullptr)) promise->set_value(std::move(value));
    });
  });
  try {
    return answered.get();
  } catch (...) {
    return native_state_error_record();
  }
}

}  // namespace

Result<std::vector<std::filesystem::path>> pick_files_and_wait(
    app::App& app, const platform::OpenFilesDialog& dialog) {
  using Files = std::vector<std::filesystem::path>;
  return ask_on_main_thread<Files>(app, [dialog](platform::Dialogs& dialogs, auto done) {
    dialogs.pick_files(dialog, std::move(done));
  });
}

Result<std::optional<std::filesystem::path>> save_file_and_wait(
    app::App& app, const platform::SaveFileDialog& dialog) {
  using Target = std::optional<std::filesystem::path>;
  return ask_on_main_thread<Target>(app, [dialog](platform::Dialogs& dialogs, auto done) {
    dialogs.save_file(dialog, std::move(done));
  });
}

}  // namespace tavro::files
