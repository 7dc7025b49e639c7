#include "lib/command_table.hpp"

#include <algorithm>
#include <array>

#include "capture/capture_commands.hpp"
#include "files/export_command.hpp"
#include "files/import_commands.hpp"
#include "lib/commands/app_info.hpp"
#include "local_ai/local_ai_commands.hpp"
#include "store/workspace_commands.hpp"

namespace tavro::app {

namespace {

// Ordered by name length, then bytes (checked below). A command joins the table when its
// body exists; its permission comes from the capability files.
constexpr std::array kCommands{
    CommandSpec{"app_info", RunMode::kAtOnce, &commands::app_info},
    CommandSpec{"ai_status", RunMode::kAtOnce, &local_ai::ai_status},
    CommandSpec{"pick_files", RunMode::kTask, &files::pick_files},
    CommandSpec{"set_ai_key", RunMode::kAtOnce, &local_ai::set_ai_key},
    CommandSpec{"save_export", RunMode::kTask, &files::save_export},
    CommandSpec{"capture_window", RunMode::kTask, &capture::capture_window},
    CommandSpec{"load_workspace", RunMode::kTask, &store::load_workspace},
    CommandSpec{"save_workspace", RunMode::kTask, &store::save_workspace},
    CommandSpec{"start_local_ai", RunMode::kTask, &local_ai::start_local_ai},
    CommandSpec{"cancel_local_ai", RunMode::kAtOnce, &local_ai::cancel_local_ai},
    CommandSpec{"test_ai_provider", RunMode::kTask, &local_ai::test_ai_provider},
    CommandSpec{"read_dropped_files", RunMode::kTask, &files::read_dropped_files},
    CommandSpec{"capture_dropped_window", RunMode::kTask, &capture::capture_dropped_window},
};
static_assert(is_lookup_ordered(kCommands), "command table must be ordered by length, then bytes");

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  // The names of one length form one run of the table; compare bytes only within it.
  auto it = std::lower_bound(
      table.begin(), table.end(), name.size(),
      [](const CommandSpec& spec, std::size_t size) { return spec.name.size() < size; });
  for (; it != table.end() && it->name.size() == name.size(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

}  // namespace tavro::app
