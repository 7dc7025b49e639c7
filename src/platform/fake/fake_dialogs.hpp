// Dialogs for unit tests: records every dialog and answers with scripted results. Answers are
// given at once (inside the call) unless `hold` is set, in which case the test answers later
// with answer_pending().
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "platform/dialogs.hpp"

namespace tavro::platform {

class FakeDialogs : public Dialogs {
 public:
  using Shown = std::variant<MessageDialog, OpenFilesDialog, SaveFileDialog>;

  void show_message(const MessageDialog& dialog, std::function<void()> done) override {
    record(dialog, [done = std::move(done)] { done(); });
  }
  void pick_files(const OpenFilesDialog& dialog,
                  std::function<void(std::vector<std::filesystem::path>)> done) override {
    std::vector<std::filesystem::path> answer;
    {
      std::lock_guard lock(mutex_);
      if (!picked_.empty()) answer = std::move(picked_.front()), picked_.pop_front();
    }
    record(dialog, [done = std::move(done), answer] { done(answer); });
  }
  void save_file(const SaveFileDialog& dialog,
                 std::function<void(std::optional<std::filesystem::path>)> done) override {
    std::optional<std::filesystem::path> answer;
    {
      std::lock_guard lock(mutex_);
      if (!saved_.empty()) answer = std::move(saved_.front()), saved_.pop_front();
    }
    record(dialog, [done = std::move(done), answer] { done(answer); });
  }

  // Scripted answers, used in order; none left means "cancelled".
  void answer_pick(std::vector<std::filesystem::path> files) {
    std::lock_guard lock(mutex_);
    picked_.push_back(std::move(files));
  }
  void answer_save(std::optional<std::filesystem::path> target) {
    std::lock_guard lock(mutex_);
    saved_.push_back(std::move(target));
  }

  // While held, answers wait until answer_pending() is called.
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    hold_ = held;
  }
  // Answers the oldest held dialog; false when none waits.
  bool answer_pending() {
    std::function<void()> answer;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return false;
      answer = std::move(pending_.front());
      pending_.pop_front();
    }
    answer();
    return true;
  }

  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  template <class Dialog>
  void record(const Dialog& dialog, std::function<void()> answer) {
    {
      std::lock_guard lock(mutex_);
      shown_.emplace_back(dialog);
      if (hold_) {
        pending_.push_back(std::move(answer));
        return;
      }
    }
    answer();
  }

  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::deque<std::vector<std::filesystem::path>> picked_;
  std::deque<std::optional<std::filesystem::path>> saved_;
  std::deque<std::function<void()>> pending_;
  bool hold_ = false;
};

}  // namespace tavro::platform
