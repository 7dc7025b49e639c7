// One page command as the dispatcher runs it: where it runs, what its body sees, and what it
// answers.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "context/context.hpp"
#include "lib/app.hpp"
#include "lib/command_args.hpp"
#include "platform/command_request.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro::app {

// Fixed per command at build time.
enum class RunMode {
  kAtOnce,  // on the main thread, answered before the dispatcher returns
  kTask,    // on the runtime, answered when the task ends
  // Keychain commands: off the main thread, one after another in the order the pages sent
  // them, answered when the keychain returns (it may wait for the student to unlock it).
  kKeychain,
};

// What a body ends with: a JSON value (resolves), a NativeError (rejects with
// {"code","message"}), or a plain rejection from reading the arguments.
using CommandOutcome = std::variant<platform::Json, NativeError, Rejection>;

// Turns a module's Result into the outcome of a body.
template <class T>
CommandOutcome outcome_of(Result<T> result) {
  if (!result.ok()) return std::move(result).error();
  return platform::Json(std::move(result).value());
}

// What a command body sees: the application, the context, the calling window and the
// request's arguments. Nothing here comes from the page except the arguments.
class CommandCall {
 public:
  CommandCall(App& app, const context::Context& context, std::string_view command,
              const platform::CommandRequest& request)
      : app_(app), context_(context), request_(request), args_(command, request.payload) {}

  App& app() const { return app_; }
  const context::Context& context() const { return context_; }
  std::string_view command() const { return request_.command; }
  const std::string& window_label() const { return request_.window_label; }
  const std::string& webview_label() const { return request_.webview_label; }
  const CommandArgs& args() const { return args_; }

 private:
  App& app_;
  const context::Context& context_;
  const platform::CommandRequest& request_;
  CommandArgs args_;
};

using CommandHandler = CommandOutcome (*)(CommandCall& call);

struct CommandSpec {
  std::string_view name;
  RunMode mode;
  CommandHandler handler;
};

}  // namespace tavro::app
