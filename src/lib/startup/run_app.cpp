#include "lib/startup/run_app.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "context/asset_table.hpp"
#include "context/context.hpp"
#include "files/save_folder.hpp"
#include "lib/app.hpp"
#include "lib/command_sink.hpp"
#include "lib/crash/crash_handler.hpp"
#include "lib/diagnostics/diagnostic_log.hpp"
#include "lib/diagnostics/failure_text.hpp"
#include "lib/diagnostics/log_field.hpp"
#include "lib/native_state.hpp"
#include "lib/running_work.hpp"
#include "lib/runtime.hpp"
#include "lib/session_prune.hpp"
#include "lib/startup/setup_app.hpp"
#include "platform/end_requests.hpp"
#include "platform/single_instance.hpp"
#include "store/session_store.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/atomic_file.hpp"
#include "tavro/common/language.hpp"
#include "updates/update_state.hpp"
#include "windows/background_threads.hpp"
#include "windows/bar_activation.hpp"
#include "windows/launch.hpp"
#include "windows/quit.hpp"
#include "windows/window_offer.hpp"

namespace tavro::app {
namespace {

// Later starts reach the single-instance listener from the moment it binds; what they ask
// waits here until the application has a handler for it, and is then handed over in order.
// Once the program is ending the relay is closed: what waits here and what comes later is
// answered "ending", so those starts run Tavro themselves once this one is gone.
class SecondLaunchRelay {
 public:
  using Handler = std::function<void(platform::SecondLaunch, platform::LaunchReply)>;

  void deliver(platform::SecondLaunch launch, platform::LaunchReply reply) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;  // the reply answers "ending" as it goes
      if (!handler_) {
        pending_.push_back({std::move(launch), std::move(reply)});
        return;
      }
      handler = handler_;
    }
    handler(std::move(launch), std::move(reply));
  }

  void set_handler(Handler handler) {
    std::vector<Pending> pending;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      handler_ = handler;
      pending.swap(pending_);
    }
    for (auto& waiting : pending) handler(std::move(waiting.launch), std::move(waiting.reply));
  }

  void close() {
    std::vector<Pending> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      handler_ = nullptr;
      dropped.swap(pending_);
    }
  }

 private:
  struct Pending {
    platform::SecondLaunch launch;
    platform::LaunchReply reply;
  };
  std::mutex mutex_;
  Handler handler_;
  std::vector<Pending> pending_;
  bool closed_ = false;
};

// A later start is acted on from the main thread, and told so only there: one that arrives
// while the program ends (the pages writing their last changes included) is answered "ending"
// instead of being promised a bar that never shows.
void act_on_second_launch(App& app, platform::SecondLaunch launch, platform::LaunchReply reply) {
  struct Held {
    platform::SecondLaunch launch;
    platform::LaunchReply reply;
  };
  auto held = std::make_shared<Held>(Held{std::move(launch), std::move(reply)});
  app.platform().post([&app, held] {
    if (app.platform().exit_requested() || windows::quitting(app)) return;
    windows::on_second_instance(app, held->launch);
    held->reply.taken();
  });
}

constexpr const char* kStoreLockName = "store.lock";

// How long the end waits for work still running on the runtime once the main loop has returned.
constexpr auto kRuntimeEndBound = std::chrono::milliseconds(1000);

constexpr const char* kRemovedEnvironment[] = {
    "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
    "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
    "WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER",
};

struct ContextBuild {
  const std::function<std::shared_ptr<const context::Context>()>* make;
  std::shared_ptr<const context::Context> context;
  bool failed = true;
};

void* build_context_thread(void* out) {
  auto& build = *static_cast<ContextBuild*>(out);
  // A failure escaping the build goes through the crash handler on this thread (log entry,
  // standard-error report); the flag then stays set for the main thread.
  crash::run_with_crash_guard([&build] {
    build.context = (*build.make)();
    build.failed = build.context == nullptr;
  });
  return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it. A thread that
// cannot be created is a failure of the main thread; a build that fails inside it has been
// reported by the crash handler there, and the main thread ends the process.
std::shared_ptr<const context::Context> build_context_on_large_stack(
    const std::function<std::shared_ptr<const context::Context>()>& make) {
  ContextBuild build{&make, nullptr, true};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_thread, &build);
  pthread_attr_destroy(&attributes);
  if (created != 0) crash::panic("the thread that builds the generated context could not start");
  pthread_join(thread, nullptr);
  if (build.failed) {
    std::fputs("Tavro: the generated application context failed during its creation\n", stderr);
    std::_Exit(crash::kCrashExitStatus);
  }
  return build.context;
}

std::string current_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// The lock beside the store files, in the data folder (made when missing).
std::pair<platform::StoreLock::Outcome, std::unique_ptr<platform::StoreLock>> lock_store(
    const std::optional<AppFolders>& folders) {
  if (!folders) return {platform::StoreLock::Outcome::kUnavailable, nullptr};
  std::error_code error;
  std::filesystem::create_directories(folders->data, error);
  return platform::StoreLock::acquire((folders->data / kStoreLockName).string());
}

int report_store_in_use() {
  const char* text = is_english()
                         ? "Tavro is already running for this user and uses the same data. Use "
                           "the Tavro that is running."
                         : "Tavro läuft für diesen Benutzer bereits und verwendet dieselben Daten. "
                           "Nutze das laufende Tavro.";
  (void)diagnostics::write_log_entry("startup", "error=\"store in use by another process\"");
  std::fprintf(stderr, "Tavro: %s\n", text);
  return kStartupFailureStatus;
}

}  // namespace

int report_startup_failure(const std::string& error_display_text) {
  const auto log_path = diagnostics::write_log_entry(
      "startup", "error=\"" + diagnostics::sanitize_log_field(error_display_text) + "\"");
  const std::string text = diagnostics::failure_dialog_text(false, is_english(), log_path);
  std::fprintf(stderr, "Tavro: %s\n", text.c_str());
  return kStartupFailureStatus;
}

int run_app(std::span<const char* const> arguments, Program program) {
  auto trace = [&program](std::string_view step) {
    if (program.trace) program.trace(step);
  };

  // 1. Variables that would steer an embedded browser from outside.
  for (const char* name : kRemovedEnvironment) ::unsetenv(name);
  trace("environment");

  // 2. The crash handler, in front of the default failure report.
  crash::install_crash_handler();
  trace("crash-handler");

  // 3. Started at login?
  const windows::Launch launch = windows::launch_from_arguments(arguments);
  trace(launch.autostart ? "launch:autostart" : "launch:normal");

  // 5. Plug-ins, in order: single instance first — a later start hands over and ends here.
  platform::SecondLaunch this_launch;
  for (const char* argument : arguments) this_launch.args.emplace_back(argument ? argument : "");
  this_launch.cwd = current_folder();
  auto second_launches = std::make_shared<SecondLaunchRelay>();
  auto instance = platform::SingleInstance::acquire(program.instance_name, this_launch);
  if (instance.outcome == platform::SingleInstance::Outcome::kHandedOver) {
    trace("plugin:single-instance");
    return 0;
  }
  // Whatever the single instance found, only one process of this user writes the store: one
  // started in another session, or one that could not reach the running instance, stops here.
  const auto folders = app_folders();
  auto store_lock = lock_store(folders);
  trace("plugin:single-instance");
  if (store_lock.first == platform::StoreLock::Outcome::kTaken) return report_store_in_use();
  const bool sole_writer = store_lock.first == platform::StoreLock::Outcome::kHeld ||
                           instance.outcome == platform::SingleInstance::Outcome::kPrimary;
  if (sole_writer) {
    // A save cut short by a crash leaves its temporary file beside the target. Only the
    // process that alone writes there clears them, before it writes anything itself.
    if (folders) {
      remove_leftover_temporary_files(folders->data);
      remove_leftover_temporary_files(folders->cache);
    }
  }
  if (instance.instance) {
    // Listening starts at once, so a start that comes while this one is still building is
    // answered within its wait. What a later start asks of this one waits in the relay until
    // the windows exist to act on it.
    instance.instance->listen(
        [second_launches](platform::SecondLaunch launch, platform::LaunchReply reply) {
          second_launches->deliver(std::move(launch), std::move(reply));
        });
  }
  auto dialogs = program.make_dialogs ? program.make_dialogs() : nullptr;
  trace("plugin:dialogs");
  // Opener, updater, launch at login and the global shortcut register here as they arrive.

  // 6. Managed state, in order.
  auto launch_state = std::make_shared<windows::Launch>(launch);
  auto window_drop_state = std::make_shared<windows::WindowDropState>();
  auto native_state = std::make_shared<NativeState>();

  // 9. The generated context, on a thread with a large stack.
  auto context = build_context_on_large_stack(program.build_context ? program.build_context
                                                                    : context::build_context);
  trace("context");

  // 10. Build the application.
  auto built = program.make_platform
                   ? program.make_platform()
                   : Result<std::unique_ptr<platform::Platform>>(
                         native_error("STARTUP", "Die Anwendung konnte nicht erstellt werden."));
  if (!built.ok()) return report_startup_failure(native_error_display(built.error()));
  auto platform = std::move(built).value();
  trace("build");
  auto runtime = make_thread_runtime();
  App app(*platform, *runtime);
  app.manage(launch_state);
  app.manage(window_drop_state);
  app.manage(std::make_shared<updates::UpdateState>());
  app.manage(native_state);
  app.manage(std::make_shared<files::SaveFolders>());
  auto running_work = std::make_shared<RunningWork>();
  app.manage(running_work);
  // `configure` drops a stored cloud session of another login service through this seam.
  app.manage(
      std::make_shared<SessionOriginPruner>(SessionOriginPruner{store::prune_session_for_origin}));
  trace("state");
  if (dialogs) app.manage(dialogs);
  if (program.make_keychain) {
    if (auto keychain = program.make_keychain()) app.manage(std::move(keychain));
  }
  if (program.add_desktop_facilities) program.add_desktop_facilities(app, *platform);

  // 7. Dispatcher, setup hook and window events.
  platform->set_asset_server(
      [context](std::string_view path) { return context::serve_asset(path); });
  platform->set_command_sink(make_command_sink(app, *context));
  platform->set_window_event_handler(
      [&app](const std::string& label, const platform::WindowEvent& event) {
        on_window_event(app, label, event);
      });
  trace("handlers");

  // 11. The event loop; the setup hook runs once it is up. From then on a later start shows
  // the bar (unless the login item started it); those that came earlier waited for the windows.
  const int status = platform->run([&app, &trace, second_launches] {
    trace("setup");
    setup_app(app);
    // A termination signal (the desktop's logout or shutdown) ends the program as "Quit Tavro"
    // does: the pages write their last changes first.
    windows::watch_end_requests(app);
    second_launches->set_handler(
        [&app](platform::SecondLaunch launch, platform::LaunchReply reply) {
          act_on_second_launch(app, std::move(launch), std::move(reply));
        });
  });
  // Nothing reads a termination signal from the main loop any more: one ends the process now.
  if (auto* end_requests = app.state<platform::EndRequests>()) end_requests->end_at_once();
  // The program is ending: later starts are no longer taken. They wait for the instance lock,
  // which goes with this process, and then run themselves.
  second_launches->close();
  if (instance.instance) instance.instance->stop_listening();
  // The window threads end before the application they use goes away.
  if (auto* threads = app.state<windows::BackgroundThreads>()) threads->stop_and_join();
  // Running tasks finish before the application they use goes away; the end has stopped the
  // AI answers and cloud tasks already. Work that still runs after the bound (a request that
  // waits on the network, a keychain that waits for the student) is not waited for: the
  // process ends without taking the application down under it. Stored files are replaced in
  // one step, so a write cut short leaves the earlier file whole.
  if (!runtime->stop(kRuntimeEndBound)) {
    // Which requests ended the program and which commands it could not wait for.
    const auto* quit = app.state<windows::QuitState>();
    (void)diagnostics::write_log_entry(
        "quit", "ended=runtime-bound requests=\"" +
                    (quit != nullptr ? windows::quit_causes_text(quit->plan.causes()) : "") +
                    "\" running=\"" + running_work->text() + "\"");
    std::fflush(nullptr);
    std::_Exit(status);
  }
  runtime.reset();
  return status;
}

}  // namespace tavro::app
