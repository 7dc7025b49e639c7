/*
 * Builds the callback that receives each page command. handle tests permissions first, then sends
 * framework commands to their own server and all others to the command table; a name neither one
 * serves is rejected as not found. The sink keeps app and context by reference and the table as a
 * span, so all three must outlive it.
 */
#include "lib/command_sink.hpp"

#include <memory>
#include <utility>

#include "lib/command_table.hpp"
#include "lib/command_texts.hpp"
#include "lib/dispatcher.hpp"
#include "lib/framework_commands.hpp"
#include "lib/permissions.hpp"

namespace tavro::app {

namespace {

void handle(App& app, const context::Context& context, std::span<const CommandSpec> table,
            ListenerIds& listener_ids, platform::CommandRequest request) {
  const std::string_view command = request.command;
  // A name the permission data does not know is still tested when a command of that name
  // exists: a command whose permissions were forgotten is refused, never open to all pages.
  const bool tested = is_permission_controlled(context.permissions, command) ||
                      find_command(table, command) != nullptr;
  // The permission test comes before the framework branch, so a controlled framework command is
  // refused like any other.
  if (tested && !check_command_permission(context.permissions, command, request.window_label,
                                          request.webview_label, request.origin)) {
    request.reply.reject(platform::Json(command_not_allowed_text(command)));
    return;
  }
  if (is_framework_command(command)) {
    // False means no framework handler exists under this name.
    if (!serve_framework_command(app, listener_ids, request)) {
      request.reply.reject(platform::Json(command_not_found_text(command)));
    }
    return;
  }
  // False from invoke_handler means the table has no command of this name.
  if (!invoke_handler(table, app, context, request)) {
    request.reply.reject(platform::Json(command_not_found_text(request.command)));
  }
}

}  // namespace

platform::CommandSink make_command_sink(App& app, const context::Context& context) {
  return make_command_sink(app, context, command_table());
}

platform::CommandSink make_command_sink(App& app, const context::Context& context,
                                        std::span<const CommandSpec> table) {
  // Held by shared_ptr so every copy of the returned sink uses one ListenerIds.
  auto listener_ids = std::make_shared<ListenerIds>();
  return [&app, &context, table, listener_ids](platform::CommandRequest request) {
    handle(app, context, table, *listener_ids, std::move(request));
  };
}

}  // namespace tavro::app
