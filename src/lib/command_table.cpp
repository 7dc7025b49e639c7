/*
 * Holds the fixed list of page commands, each pairing a name with a run mode and the function that
 * runs it, and finds an entry by name. The list lives in a constexpr array whose order is checked
 * at compile time, and find_command relies on that order. It jumps to the run of names that have
 * the searched length, then compares bytes only within that run. command_table hands out a view of
 * that array for the command sink.
 */
#include "lib/command_table.hpp"

#include <algorithm>
#include <array>

#include "capture/capture_commands.hpp"
#include "cloud/cloud_request_command.hpp"
#include "cloud/task_commands.hpp"
#include "files/export_command.hpp"
#include "files/import_commands.hpp"
#include "lib/commands/app_commands.hpp"
#include "lib/commands/app_info.hpp"
#include "lib/commands/configure.hpp"
#include "local_ai/local_ai_commands.hpp"
#include "store/session_commands.hpp"
#include "store/workspace_commands.hpp"
#include "store/workspace_recovery.hpp"
#include "updates/update_commands.hpp"
#include "windows/bar_activation.hpp"
#include "windows/bar_placement.hpp"
#include "windows/hit_regions.hpp"
#include "windows/quit.hpp"
#include "windows/unsaved_end.hpp"
#include "windows/workspace_window.hpp"

namespace tavro::app {

namespace {

// Ordered by name length, then bytes (checked below). A command joins the table when its
// body exists; its permission comes from the capability files.
constexpr std::array kCommands{
    CommandSpec{"app_info", RunMode::kAtOnce, &commands::app_info},
    CommandSpec{"show_bar", RunMode::kAtOnce, &windows::show_bar},
    CommandSpec{"ai_status", RunMode::kKeychain, &local_ai::ai_status},
    CommandSpec{"bar_drawn", RunMode::kAtOnce, &windows::bar_drawn},
    CommandSpec{"bar_ready", RunMode::kAtOnce, &windows::bar_ready},
    CommandSpec{"configure", RunMode::kAtOnce, &commands::configure},
    CommandSpec{"pick_files", RunMode::kTask, &files::pick_files},
    CommandSpec{"set_ai_key", RunMode::kKeychain, &local_ai::set_ai_key},
    CommandSpec{"start_task", RunMode::kTask, &cloud::start_task},
    CommandSpec{"cancel_task", RunMode::kTask, &cloud::cancel_task},
    CommandSpec{"get_session", RunMode::kTask, &store::get_session},
    CommandSpec{"save_export", RunMode::kTask, &files::save_export},
    CommandSpec{"set_session", RunMode::kTask, &store::set_session},
    CommandSpec{"activate_bar", RunMode::kAtOnce, &windows::activate_bar},
    CommandSpec{"widget_notch", RunMode::kAtOnce, &windows::widget_notch},
    CommandSpec{"cloud_request", RunMode::kTask, &cloud::cloud_request},
    CommandSpec{"open_external", RunMode::kAtOnce, &commands::open_external},
    CommandSpec{"set_autostart", RunMode::kAtOnce, &commands::set_autostart},
    CommandSpec{"updater_check", RunMode::kTask, &updates::updater_check},
    CommandSpec{"capture_window", RunMode::kTask, &capture::capture_window},
    CommandSpec{"load_workspace", RunMode::kTask, &store::load_workspace},
    CommandSpec{"open_workspace", RunMode::kAtOnce, &windows::open_workspace},
    CommandSpec{"save_workspace", RunMode::kTask, &store::save_workspace},
    CommandSpec{"start_local_ai", RunMode::kTask, &local_ai::start_local_ai},
    CommandSpec{"updater_status", RunMode::kAtOnce, &updates::updater_status},
    CommandSpec{"cancel_local_ai", RunMode::kAtOnce, &local_ai::cancel_local_ai},
    CommandSpec{"open_log_folder", RunMode::kAtOnce, &commands::open_log_folder},
    CommandSpec{"updater_install", RunMode::kTask, &updates::updater_install},
    CommandSpec{"set_bar_expanded", RunMode::kAtOnce, &windows::set_bar_expanded},
    CommandSpec{"take_unsaved_end", RunMode::kTask, &windows::take_unsaved_end},
    CommandSpec{"test_ai_provider", RunMode::kTask, &local_ai::test_ai_provider},
    CommandSpec{"replace_workspace", RunMode::kTask, &store::replace_workspace},
    CommandSpec{"workspace_flushed", RunMode::kAtOnce, &windows::workspace_flushed},
    CommandSpec{"read_dropped_files", RunMode::kTask, &files::read_dropped_files},
    CommandSpec{"native_capabilities", RunMode::kAtOnce, &commands::native_capabilities},
    CommandSpec{"report_avatar_state", RunMode::kAtOnce, &commands::report_avatar_state},
    CommandSpec{"set_aside_workspace", RunMode::kTask, &store::set_aside_workspace},
    CommandSpec{"read_cloud_bootstrap", RunMode::kTask, &cloud::read_cloud_bootstrap},
    CommandSpec{"read_workspace_backup", RunMode::kTask, &store::read_workspace_backup},
    CommandSpec{"capture_dropped_window", RunMode::kTask, &capture::capture_dropped_window},
    CommandSpec{"set_widget_hit_regions", RunMode::kTask, &windows::set_widget_hit_regions},
    CommandSpec{"read_previous_workspace", RunMode::kTask, &store::read_previous_workspace},
};
// Fails the build when an entry is added out of place or twice. A new name goes after every
// shorter name and, among names of its own length, in byte order: "app_info" precedes "show_bar"
// because 'a' sorts before 's'.
static_assert(is_lookup_ordered(kCommands), "command table must be ordered by length, then bytes");

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program and outlives
// any sink built over it.
std::span<const CommandSpec> command_table() { return kCommands; }

// lower_bound over lengths finds the first entry at least as long as the name. For "bar_ready" (9
// bytes) that is "ai_status", the first 9-byte entry; the loop then walks the 9-byte run until
// "bar_ready" matches.
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  // The names of one length form one run of the table; compare bytes only within it.
  auto it = std::lower_bound(
      table.begin(), table.end(), name.size(),
      [](const CommandSpec& spec, std::size_t size) { return spec.name.size() < size; });
  // Stops at the first longer name, so a miss costs at most one run. For a name longer than every
  // entry lower_bound returns end, and for an empty name the first entry already has 8 bytes, so
  // either way no name is compared.
  for (; it != table.end() && it->name.size() == name.size(); ++it) {
    if (it->name == name) return &*it;
  }
  // Reached for unknown names and also for case variants such as "App_Info", since the comparison
  // is exact.
  return nullptr;
}

}  // namespace tavro::app
