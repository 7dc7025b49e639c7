// Launch at login on a freedesktop desktop: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) that starts this program with
// "--autostart". Enabled means our entry exists.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/launch_at_login.hpp"

namespace tavro::platform {

inline constexpr std::string_view kAutostartEntryName = "com.tavro.desktop.desktop";

// The autostart folder from the two variables' values (nothing when neither gives an absolute
// path).
std::optional<std::filesystem::path> autostart_folder(
    std::optional<std::string_view> xdg_config_home, std::optional<std::string_view> home);

// The desktop entry's text for a program path (quoted for the Exec key as the desktop-entry
// rules ask).
std::string autostart_entry_text(const std::filesystem::path& program);

// For this process: the folder from the environment, read at each call, and the given program
// (the one a login should start), else /proc/self/exe.
std::shared_ptr<LaunchAtLogin> make_xdg_launch_at_login(
    std::optional<std::filesystem::path> program = std::nullopt);
// For tests: a fixed folder and program.
std::shared_ptr<LaunchAtLogin> make_xdg_launch_at_login(std::filesystem::path folder,
                                                        std::filesystem::path program);

}  // namespace tavro::platform
