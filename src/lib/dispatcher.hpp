// The dispatcher: finds a page command by name and runs it where its table entry says, at
// once on the main thread or as a task on the runtime.
#pragma once

#include <span>

#include "context/context.hpp"
#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/command_request.hpp"

namespace tavro::app {

// True: the name is in the table and the request now belongs to the command, which answers
// it exactly once (the request is moved from). False: no such command; the request is left
// untouched and unanswered for the caller to reject.
bool invoke_handler(App& app, const context::Context& context, platform::CommandRequest& request);
// The same over another table (ordered as find_command needs).
bool invoke_handler(std::span<const CommandSpec> table, App& app, const context::Context& context,
                    platform::CommandRequest& request);

// Reads the arguments, runs the body and answers, on the calling thread.
void run_command(const CommandSpec& spec, App& app, const context::Context& context,
                 platform::CommandRequest& request);

}  // namespace tavro::app
