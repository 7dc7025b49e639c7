/*
 * Turns login launch on and off through a desktop entry in the user's autostart folder. enable
 * writes the entry privately and atomically, disable removes it, and is_enabled checks that it
 * exists as a regular file. The entry path is worked out on every call, from the fixed folder or
 * from the environment, and the program path comes from the fixed value or /proc/self/exe.
 * Failures of any kind end up as the single AUTOSTART_FAILED error.
 */
#include "platform/xdg_autostart.hpp"

#include <cctype>
#include <cstdlib>
#include <span>

#include "tavro/common/atomic_file.hpp"
#include "tavro/common/native_error.hpp"

namespace tavro::platform {
namespace {

NativeError autostart_error() {
  return native_error("AUTOSTART_FAILED", "Der Autostart konnte nicht geändert werden.");
}

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// One argument of an Exec key: quoted when it holds anything but plain characters; inside the
// quotes ", `, $ and \ are escaped, and % is doubled everywhere (field codes).
std::string exec_argument(std::string_view argument) {
  // An empty argument is never plain, so it becomes the quoted empty string "".
  bool plain = !argument.empty();
  for (const char c : argument) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' ||
          c == '_' || c == '+')) {
      plain = false;
    }
  }
  if (plain) return std::string(argument);
  std::string out = "\"";
  for (const char c : argument) {
    // For example, /opt/a b$ becomes "/opt/a b\$", and 50% becomes "50%%".
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// The desktop-entry file format reads a backslash in a value as an escape: double it.
std::string entry_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += '\\';
    // A newline becomes the two characters \n, so the value stays on its key's line.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

class XdgLaunchAtLogin final : public LaunchAtLogin {
 public:
  XdgLaunchAtLogin(std::optional<std::filesystem::path> folder,
                   std::optional<std::filesystem::path> program)
      : folder_(std::move(folder)), program_(std::move(program)) {}

  Status enable() override {
    auto entry = entry_path();
    auto program = program_path();
    if (!entry || !program) return autostart_error();
    std::error_code error;
    // The autostart folder may not exist yet; create_directories also builds missing parents.
    std::filesystem::create_directories(entry->parent_path(), error);
    if (error) return autostart_error();
    const std::string text = autostart_entry_text(*program);
    // The whole file is written in a single step, so no login ever sees a half-written entry.
    auto written = write_private_file_atomic(
        *entry, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!written.ok()) return autostart_error();
    return Ok{};
  }

  Status disable() override {
    auto entry = entry_path();
    if (!entry) return autostart_error();
    std::error_code error;
    // With an error_code, removing a file that does not exist is not an error, so a second disable
    // also succeeds.
    std::filesystem::remove(*entry, error);
    if (error) return autostart_error();
    return Ok{};
  }

  Result<bool> is_enabled() override {
    auto entry = entry_path();
    if (!entry) return autostart_error();
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(*entry, error);
    // A missing entry just means disabled. Any other failure to inspect the path is reported.
    if (error && error != std::errc::no_such_file_or_directory) return autostart_error();
    return exists;
  }

 private:
  std::optional<std::filesystem::path> entry_path() const {
    // The environment is read again on every call, so later changes to XDG_CONFIG_HOME or HOME
    // take effect.
    auto folder = folder_ ? folder_ : autostart_folder(env("XDG_CONFIG_HOME"), env("HOME"));
    if (!folder) return std::nullopt;
    return *folder / std::string(kAutostartEntryName);
  }

  std::optional<std::filesystem::path> program_path() const {
    if (program_) return program_;
    std::error_code error;
    // This is the path of the running executable. If the link cannot be read, enable fails.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return self;
  }

  std::optional<std::filesystem::path> folder_;
  std::optional<std::filesystem::path> program_;
};

}  // namespace

std::optional<std::filesystem::path> autostart_folder(
    std::optional<std::string_view> xdg_config_home, std::optional<std::string_view> home) {
  // The base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (xdg_config_home && !xdg_config_home->empty() && xdg_config_home->front() == '/') {
    return std::filesystem::path(*xdg_config_home) / "autostart";
  }
  if (home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / ".config" / "autostart";
  }
  return std::nullopt;
}

std::string autostart_entry_text(const std::filesystem::path& program) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Tavro\n";
  text += "Comment=Tavro study assistant\n";
  // The Exec quoting comes first, then the entry escaping: /a$b becomes "/a\$b", and then "/a\\$b"
  // in the file.
  text += "Exec=" + entry_value(exec_argument(program.string())) + " --autostart\n";
  text += "Icon=com.tavro.desktop\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::shared_ptr<LaunchAtLogin> make_xdg_launch_at_login(
    std::optional<std::filesystem::path> program) {
  return std::make_shared<XdgLaunchAtLogin>(std::nullopt, std::move(program));
}

std::shared_ptr<LaunchAtLogin> make_xdg_launch_at_login(std::filesystem::path folder,
                                                        std::filesystem::path program) {
  return std::make_shared<XdgLaunchAtLogin>(std::move(folder), std::move(program));
}

}  // namespace tavro::platform
