// The command channel: every message from a page passes the permission test, then goes to
// the framework's own commands or to the dispatcher.
#pragma once

#include <span>

#include "context/context.hpp"
#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/platform.hpp"

namespace tavro::app {

// The sink to install with Platform::set_command_sink. app and context must outlive it.
platform::CommandSink make_command_sink(App& app, const context::Context& context);
// The same over another command table (ordered as find_command needs), which must outlive
// the sink too.
platform::CommandSink make_command_sink(App& app, const context::Context& context,
                                        std::span<const CommandSpec> table);

}  // namespace tavro::app
