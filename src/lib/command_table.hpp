// The application's page commands: every command that exists, with its run mode.
#pragma once

#include <span>
#include <string_view>

#include "lib/command.hpp"

namespace tavro::app {

std::span<const CommandSpec> command_table();

// The command of that exact name (byte-wise, case-sensitive) in a table ordered by name
// length, then bytes; nullptr when there is none. Allocates nothing.
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name);

// Whether a table is in the order find_command needs, without repeated names.
constexpr bool is_lookup_ordered(std::span<const CommandSpec> table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    const auto& a = table[i - 1].name;
    const auto& b = table[i].name;
    if (a.size() > b.size() || (a.size() == b.size() && a >= b)) return false;
  }
  return true;
}

}  // namespace tavro::app
