// `configure`: the page pushes the settings that the native side acts on. Validates them,
// applies the language, the global shortcut and the bar's level, stores them, re-places the bar
// and drops a cloud session of another login service.
#pragma once

#include "lib/command.hpp"
#include "lib/command_args.hpp"
#include "lib/native_state.hpp"

namespace tavro::app {

// The record "struct NativeSettings": every key optional (its default then), unknown keys
// ignored, null refused.
template <>
struct ArgReader<NativeSettings> {
  static ReadResult<NativeSettings> read(const nlohmann::json& value);
};

namespace commands {

CommandOutcome configure(CommandCall& call);

}  // namespace commands
}  // namespace tavro::app
