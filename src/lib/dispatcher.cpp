#include "lib/dispatcher.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "lib/command_table.hpp"
#include "lib/running_work.hpp"
#include "lib/task_guard.hpp"

namespace tavro::app {

namespace {

void answer(platform::Reply& reply, CommandOutcome outcome) {
  if (auto* value = std::get_if<platform::Json>(&outcome)) {
    reply.resolve(std::move(*value));
  } else if (auto* error = std::get_if<NativeError>(&outcome)) {
    reply.reject(native_error_reply(std::move(*error)));
  } else {
    reply.reject(platform::Json(std::move(std::get<Rejection>(outcome).text)));
  }
}

}  // namespace

void run_command(const CommandSpec& spec, App& app, const context::Context& context,
                 platform::CommandRequest& request) {
  // A failure escaping a body is reported; the request's reply, never answered, then
  // rejects with NATIVE_STATE when the request is destroyed.
  run_guarded(spec.name, [&] {
    CommandCall call(app, context, spec.name, request);
    answer(request.reply, spec.handler(call));
  });
}

bool invoke_handler(App& app, const context::Context& context, platform::CommandRequest& request) {
  return invoke_handler(command_table(), app, context, request);
}

bool invoke_handler(std::span<const CommandSpec> table, App& app, const context::Context& context,
                    platform::CommandRequest& request) {
  const CommandSpec* spec = find_command(table, request.command);
  if (spec == nullptr) return false;
  if (spec->mode == RunMode::kAtOnce) {
    platform::CommandRequest owned = std::move(request);
    run_command(*spec, app, context, owned);
    return true;
  }
  // The task owns the request; the runtime's tasks must be copyable, hence the shared owner.
  auto owned = std::make_shared<platform::CommandRequest>(std::move(request));
  // Counted while it runs, so an end that cannot wait for it can name it.
  auto running = app.shared_state<RunningWork>();
  auto work = [spec, &app, &context, owned, running] {
    std::optional<RunningWork::Entry> entry;
    if (running) entry.emplace(*running, spec->name);
    run_command(*spec, app, context, *owned);
  };
  if (spec->mode == RunMode::kKeychain) {
    app.runtime().spawn_keychain(std::move(work));
  } else {
    app.runtime().spawn_task(std::move(work));
  }
  return true;
}

}  // namespace tavro::app
