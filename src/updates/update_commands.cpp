/*
 * Runs the workspace window's three update commands against a shared UpdateState. updater_check
 * asks the release service, checks the returned source and signature length, and stores the
 * release under a fresh id in last_check. updater_install needs that id and copies the stored
 * release while it is fresh, then downloads and verifies the package, clears last_check, installs
 * and restarts. Both take the busy marker through begin_update_action before touching last_check,
 * and do network and disk work on the blocking pool under a Deadline whose flag goes to the
 * service. updater_status only reports whether an updater configuration exists.
 */
#include "updates/update_commands.hpp"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>

#include "tavro/common/rfc3339.hpp"
#include "tavro/common/utf8.hpp"
#include "tavro/common/uuid.hpp"
#include "updates/update_errors.hpp"
#include "updates/update_policy.hpp"
#include "updates/update_service.hpp"
#include "updates/update_state.hpp"

namespace tavro::updates {

namespace {

// updater_check refuses signatures longer than this as missing.
constexpr std::size_t kMaxSignatureBytes = 8192;
// Release notes are cut to the byte length that utf8_prefix_size gives for this many scalars.
constexpr std::size_t kMaxNotesScalars = 4000;

// Sets its flag once the time is up, unless it is gone first.
class Deadline {
 public:
  // The worker waits on a private condition variable whose predicate is never true, so only a stop
  // request or the timeout ends the wait. wait_for returns false either way, so the flag is set
  // only when no stop was requested, that is, when the time ran out. Destroying the Deadline
  // requests a stop and joins, so work that finishes early leaves the flag false.
  explicit Deadline(std::chrono::milliseconds after)
      : thread_([this, after](std::stop_token stop) {
          std::mutex mutex;
          std::unique_lock lock(mutex);
          std::condition_variable_any wake;
          if (!wake.wait_for(lock, stop, after, [] { return false; }) && !stop.stop_requested()) {
            passed_.store(true);
          }
        }) {}
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  const std::atomic<bool>* flag() const { return &passed_; }
  bool passed() const { return passed_.load(); }

 private:
  std::atomic<bool> passed_{false};
  std::jthread thread_;  // last: stopped and joined before the flag goes away
};

UpdateState* update_state(app::CommandCall& call) { return call.app().state<UpdateState>(); }

// Passes the plugins' "updater" entry, or null when there is none, to updater_config. A result
// holding nullopt means not configured.
Result<std::optional<UpdaterConfig>> config_of(app::CommandCall& call) {
  const auto& plugins = call.context().config.plugins;
  const auto it = plugins.find("updater");
  return updater_config(it == plugins.end() ? nullptr : &*it);
}

nlohmann::ordered_json status_reply(std::string_view state, const app::CommandCall& call) {
  nlohmann::ordered_json reply;
  reply["state"] = state;
  reply["currentVersion"] = call.context().config.version;
  return reply;
}

// The date is only sent when the manifest's pub_date parses and formats again. A date that cannot
// be parsed is dropped instead of failing the check, and the reply then has no date key.
nlohmann::ordered_json available_reply(const app::CommandCall& call, const UpdateCheck& check) {
  nlohmann::ordered_json reply = status_reply("available", call);
  reply["updateId"] = check.update_id;
  reply["version"] = check.release.version;
  if (check.release.notes) {
    const std::string& notes = *check.release.notes;
    reply["notes"] = notes.substr(0, utf8_prefix_size(notes, kMaxNotesScalars));
  }
  if (check.release.pub_date) {
    if (auto date = parse_rfc3339(*check.release.pub_date)) {
      const std::string written = format_rfc3339_utc(date->unix_seconds, date->nanoseconds);
      if (!written.empty()) reply["date"] = written;
    }
  }
  return reply;
}

// Hands the work to the runtime's blocking pool and waits for it, so the command's thread stays
// blocked until the work returns its value.
template <class Fn>
auto on_blocking_pool(app::App& app, Fn work) -> std::invoke_result_t<Fn> {
  return app.runtime().run_blocking(std::move(work)).get();
}

ServiceSettings service_settings(const UpdaterConfig& config, const app::CommandCall& call,
                                 const UpdateEnvironment& environment) {
  return ServiceSettings{config.endpoints, call.context().config.version,
                         environment.request_timeout};
}

// Signature failures from the service keep their own code at every step. Every other failure
// becomes the step's own error.
NativeError map_failure(const ServiceFailure& failure, NativeError step_error) {
  if (failure.kind == ServiceFailure::Kind::kSignature) return errors::signature_invalid();
  return step_error;
}

}  // namespace

app::CommandOutcome updater_status(app::CommandCall& call) {
  // Only the workspace window may use the updater; any other window is refused before the config
  // is read.
  if (Status allowed = require_workspace_window(call.window_label()); !allowed) {
    return std::move(allowed).error();
  }
  auto config = config_of(call);
  if (!config) return std::move(config).error();
  return platform::Json(status_reply(*config ? "ready" : "not-configured", call));
}

app::CommandOutcome updater_check(app::CommandCall& call) {
  if (Status allowed = require_workspace_window(call.window_label()); !allowed) {
    return std::move(allowed).error();
  }
  auto config_result = config_of(call);
  if (!config_result) return std::move(config_result).error();
  // Having no configuration is a normal reply, not an error, so the page can show that state.
  if (!*config_result) return platform::Json(status_reply("not-configured", call));
  const UpdaterConfig& config = **config_result;
  UpdateState* state = update_state(call);
  if (state == nullptr) return native_state_error_record();
  // Taken before last_check is touched and held until the command returns.
  auto action = begin_update_action(state->busy);
  if (!action) return std::move(action).error();

  {
    auto check = native_state_error(state->last_check);
    if (!check) return std::move(check).error();
    (**check).reset();  // a new check always invalidates the previous one
  }

  const ServiceSettings settings = service_settings(config, call, state->environment);
  const auto deadline = state->environment.check_deadline;
  // The timer lives inside the pool task, so it stops as soon as the check returns. A check that
  // ran past the deadline is reported as stopped even if it produced a result, for example a
  // release that arrived just after the flag was set.
  CheckResult found = on_blocking_pool(call.app(), [&settings, deadline] {
    Deadline timer(deadline);
    CheckResult result = check_for_release(settings, timer.flag());
    if (timer.passed()) result.failure = ServiceFailure{ServiceFailure::Kind::kStopped, "deadline"};
    return result;
  });
  if (found.failure) {
    if (found.failure->kind == ServiceFailure::Kind::kStopped) return errors::check_timeout();
    return map_failure(*found.failure, errors::check_failed());
  }
  if (!found.release) return platform::Json(status_reply("up-to-date", call));

  // The release URL must match a configured origin before anything is stored.
  if (Status source = check_update_source(config.origins, found.release->url); !source) {
    return std::move(source).error();
  }
  // An empty signature, or one over 8192 bytes, is refused here, and last_check stays empty from
  // the reset above.
  if (found.release->signature.empty() || found.release->signature.size() > kMaxSignatureBytes) {
    return errors::signature_missing();
  }
  // Install must send this id back. If no id can be made, the check fails and last_check stays
  // empty.
  auto id = new_uuid_v4_text();
  if (!id) return errors::check_failed();
  UpdateCheck stored{std::move(*id), state->environment.now(), std::move(*found.release)};
  // The reply is built before stored is moved into last_check, because stored is moved from
  // afterwards.
  nlohmann::ordered_json reply = available_reply(call, stored);
  {
    auto check = native_state_error(state->last_check);
    if (!check) return std::move(check).error();
    **check = std::move(stored);
  }
  return platform::Json(std::move(reply));
}

app::CommandOutcome updater_install(app::CommandCall& call) {
  if (Status allowed = require_workspace_window(call.window_label()); !allowed) {
    return std::move(allowed).error();
  }
  auto update_id = call.args().required<std::string>("updateId");
  if (!update_id) return std::move(update_id).rejection();
  auto config_result = config_of(call);
  if (!config_result) return std::move(config_result).error();
  if (!*config_result) return errors::not_configured();
  const UpdaterConfig& config = **config_result;
  UpdateState* state = update_state(call);
  if (state == nullptr) return native_state_error_record();
  auto action = begin_update_action(state->busy);
  if (!action) return std::move(action).error();
  UpdateEnvironment& environment = state->environment;

  update::ReleaseManifest release;
  {
    auto check = native_state_error(state->last_check);
    if (!check) return std::move(check).error();
    // Install refuses unless a check stored a release. check_update_fresh compares the id sent
    // with the stored one and looks at the time since the check.
    if (!**check) return errors::not_checked();
    const UpdateCheck& stored = ***check;
    if (Status fresh =
            check_update_fresh(*update_id, stored.update_id, environment.now() - stored.checked_at);
        !fresh) {
      return std::move(fresh).error();
    }
    // The release is copied, so the handle on last_check is given up before the long download.
    release = stored.release;
  }
  // Checked again against this call's configuration.
  if (Status source = check_update_source(config.origins, release.url); !source) {
    return std::move(source).error();
  }

  // Download, raced against the deadline and the size signal.
  const ServiceSettings settings = service_settings(config, call, environment);
  struct Downloaded {
    DownloadResult result;
    bool too_large = false;
    bool timed_out = false;
  };
  const std::uint64_t max_bytes = environment.max_package_bytes;
  const auto deadline = environment.download_deadline;
  Downloaded downloaded = on_blocking_pool(call.app(), [&] {
    Downloaded out;
    std::uint64_t total = 0;
    // total saturates at the largest uint64 instead of wrapping. The download stops as soon as the
    // running total or the announced length exceeds max_bytes; an announced 300 MB against a 200
    // MB limit stops at the first chunk.
    const ChunkCallback on_chunk = [&](std::uint64_t chunk, std::optional<std::uint64_t> length) {
      total = chunk > std::numeric_limits<std::uint64_t>::max() - total
                  ? std::numeric_limits<std::uint64_t>::max()
                  : total + chunk;
      if (total > max_bytes || (length && *length > max_bytes)) {
        out.too_large = true;  // once: the download ends here
        return false;
      }
      return true;
    };
    Deadline timer(deadline);
    out.result = download_package(settings, release.url, on_chunk, timer.flag());
    out.timed_out = timer.passed();
    return out;
  });
  // Size takes precedence over timeout, and both take precedence over any service failure that
  // stopping the download also reports.
  if (downloaded.too_large) return errors::size();
  if (downloaded.timed_out) return errors::download_timeout();
  if (downloaded.result.failure) {
    return map_failure(*downloaded.result.failure, errors::download_failed());
  }
  const std::vector<std::uint8_t>& package = downloaded.result.package;
  // The size is checked before the signature: an empty package is a size fault, not a
  // signature fault.
  if (package.empty() || package.size() > max_bytes) return errors::size_invalid();
  // Any verification failure, whatever its detail, is reported as signature_invalid.
  if (auto bad = verify_package_signature(config.public_key, release, package)) {
    return errors::signature_invalid();
  }

  {
    // Cleared only after the package is verified. A download or signature failure therefore leaves
    // the check usable for another try while it stays fresh.
    auto check = native_state_error(state->last_check);
    if (!check) return std::move(check).error();
    (**check).reset();  // used up: a failed install needs a new check
  }

  const auto layout = environment.layout();
  const auto executable = environment.running_executable();
  // The running program must be a regular file owned by this user, or the install is refused
  // before anything is unpacked.
  if (!layout || executable.empty() || !may_update_executable(executable)) {
    return errors::install_failed();
  }
  std::string reason;
  auto installed = on_blocking_pool(
      call.app(), [&] { return install_update(*layout, release.version, package, {}, &reason); });
  if (!installed) {
    return std::move(installed).error();
  }
  environment.restart(*installed);
  // Only a failed start of the new program comes back here.
  return errors::install_failed();
}

}  // namespace tavro::updates
