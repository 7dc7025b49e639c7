// The student's own folders as the desktop names them: the home folder and the documents
// folder of the XDG user directories. The application reaches them as managed state:
// app.state<platform::UserFolders>().
#pragma once

#include <filesystem>
#include <optional>

namespace tavro::platform {

class UserFolders {
 public:
  virtual ~UserFolders() = default;
  // Nothing when the desktop names none; the folder need not exist.
  virtual std::optional<std::filesystem::path> documents() const = 0;
  virtual std::optional<std::filesystem::path> home() const = 0;
};

// Fixed answers, for tests and for a program without a desktop.
class FixedUserFolders final : public UserFolders {
 public:
  FixedUserFolders(std::optional<std::filesystem::path> documents,
                   std::optional<std::filesystem::path> home)
      : documents_(std::move(documents)), home_(std::move(home)) {}
  std::optional<std::filesystem::path> documents() const override { return documents_; }
  std::optional<std::filesystem::path> home() const override { return home_; }

 private:
  std::optional<std::filesystem::path> documents_;
  std::optional<std::filesystem::path> home_;
};

}  // namespace tavro::platform
