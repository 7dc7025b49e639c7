#include "lib/command_table.hpp"

#include <algorithm>
#include <array>

#include "lib/commands/app_info.hpp"

namespace tavro::app {

namespace {

// Ordered by name length, then bytes (checked below). A command joins the table when its
// body exists; its permission comes from the capability files.
constexpr std::array kCommands{
    CommandSpec{"app_info", RunMode::kAtOnce, &commands::app_info},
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
