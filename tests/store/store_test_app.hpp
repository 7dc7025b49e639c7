// An application over the fake platform for the store and file commands: real worker threads
// (command bodies wait on the blocking pool), both windows, an in-memory keychain, scripted
// dialogs and its own data folder in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "lib/command_sink.hpp"
#include "lib/command_test_support.hpp"
#include "lib/native_state.hpp"
#include "lib/runtime.hpp"
#include "platform/fake/fake_dialogs.hpp"
#include "platform/fake/fake_platform.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/in_memory_keychain.hpp"

namespace tavro::testing_support {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tavro-i-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline unsigned file_mode(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

struct StoreTestApp {
  StoreTestApp() {
    for (const char* label : {"bar", "workspace"}) {
      (void)platform.create_window({.label = label, .url = "index.html"});
    }
    platform.set_command_sink(app::make_command_sink(app, app::testing::test_context()));
    app.manage(native);
    app.manage<Keychain>(keychain);
    app.manage<platform::Dialogs>(dialogs);
    app.manage(std::make_shared<AppFolders>(
        AppFolders{folder.path() / "data", folder.path() / "cache", folder.path() / "logs"}));
  }

  // Work still on the pools ends before the application it uses goes away.
  ~StoreTestApp() { runtime.reset(); }
  StoreTestApp(const StoreTestApp&) = delete;
  StoreTestApp& operator=(const StoreTestApp&) = delete;

  // Sends a command as the page in `window` would and waits for its answer while acting as
  // the main thread (dialogs and events need it).
  std::shared_ptr<platform::ReplyProbe> send(const std::string& window, std::string command,
                                             nlohmann::json args = nlohmann::json::object()) {
    auto answer = platform.send_command(window, std::move(command), std::move(args));
    EXPECT_TRUE(platform.pump_until([&] { return answer->answered(); }, std::chrono::seconds(60)));
    platform.pump();  // events emitted just before the answer
    return answer;
  }

  // The error code of a rejected answer, "OK" for a resolved one.
  static std::string code_of(const platform::ReplyProbe& answer) {
    if (answer.ok()) return "OK";
    const auto value = answer.value();
    if (value.is_object() && value.contains("code")) return value["code"].get<std::string>();
    return value.dump();
  }

  fs::path data_folder() const { return folder.path() / "data"; }
  fs::path workspace_file() const { return data_folder() / "workspace.enc"; }

  TempFolder folder;
  platform::FakePlatform platform;
  std::unique_ptr<app::Runtime> runtime = app::make_thread_runtime();
  app::App app{platform, *runtime};
  std::shared_ptr<app::NativeState> native = std::make_shared<app::NativeState>();
  std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
  std::shared_ptr<platform::FakeDialogs> dialogs = std::make_shared<platform::FakeDialogs>();
};

}  // namespace tavro::testing_support
