/*
 * Implements the small page commands that read or act on the native side: a capability report,
 * opening an HTTPS address or the log folder, switching launch at login, and passing the
 * workspace's mascot state on to the bar. Each command reads its arguments through the call and
 * reaches platform services through App::state. The commands that act fail with their own error
 * code when the service they need is missing.
 */
#include "lib/commands/app_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "lib/native_state.hpp"
#include "platform/launch_at_login.hpp"
#include "platform/opener.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/bridge/web_url.hpp"
#include "tavro/common/build_info.hpp"
#include "tavro/common/web_url_serialize.hpp"
#include "windows/emit.hpp"

namespace tavro::app::commands {
namespace {

// The only states report_avatar_state forwards; matching is exact and case-sensitive.
constexpr std::array<std::string_view, 10> kAvatarStates{
    "idle",    "hover",   "receivingContext", "reading", "thinking",
    "writing", "success", "needsAttention",   "error",   "sleeping"};

NativeError https_required() {
  return native_error(
      "HTTPS_REQUIRED",
      "Konfiguriere eine öffentliche HTTPS-Adresse ohne Zugangsdaten, Query oder Fragment.");
}

// Reports off both when no launch-at-login service is registered and when asking it fails.
bool autostart_enabled(App& app) {
  auto* launch = app.state<platform::LaunchAtLogin>();
  if (launch == nullptr) return false;
  auto enabled = launch->is_enabled();
  return enabled.ok() && enabled.value();
}

}  // namespace

CommandOutcome native_capabilities(CommandCall& call) {
  auto& app = call.app();
  std::optional<std::string> bridge_error;
  // Without a NativeState the browser counts as available; with one, an unreadable bridge_error
  // slot fails the whole report.
  if (auto* state = app.state<NativeState>()) {
    auto slot = native_state_error(state->bridge_error);
    if (!slot.ok()) return std::move(slot).error();
    bridge_error = *slot.value();
  }
  // A plain json object keeps its members sorted by name, byte for byte.
  nlohmann::json out;
  out["platform"] = std::string(build_info::kOs);
  out["files"] = true;
  out["nativeDragDrop"] = true;
  out["secureStorage"] = true;
  out["browser"] = !bridge_error.has_value();
  out["browserError"] = bridge_error ? nlohmann::json(*bridge_error) : nlohmann::json(nullptr);
  out["capture"] = {{"available", true},
                    {"permission", "system-picker"},
                    {"snapshotOnly", true},
                    {"structuredText", false},
                    {"adapter", "X11 window capture through the Tavro capture helper"}};
  out["autostart"] = autostart_enabled(app);
  out["widgetWindowDrop"] = false;
  out["limits"] = {
      {"maxImportBytes", 26214400}, {"maxExportBytes", 67108864}, {"maxWorkspaceBytes", 67108864}};
  out["transparentBar"] = true;
  out["transparencyReason"] =
      "The bar is see-through by an RGBA window and a clear web view, drawn by the compositor.";
  out["bar"] = {
      {"kind", "avatar-widget"},  {"width", 320.0},
      {"height", 220.0},          {"focusable", true},
      {"nativeHitRegions", true}, {"pointerArea", "click-through-outside-widget-regions"}};
  out["windows"] = {"bar", "workspace"};
  // Dumping and reparsing carries the built object over into the platform's Json type that the
  // outcome holds.
  return platform::Json::parse(out.dump());
}

CommandOutcome open_external(CommandCall& call) {
  auto url = call.args().required<std::string>("url");
  if (!url) return std::move(url).rejection();
  // A query and a fragment are allowed here, unlike in the settings rule. Only the https scheme,
  // no user name or password, and at most kMaxExternalUrlBytes (4096) bytes are required.
  const auto parsed = parse_http_url(*url);
  if (!parsed || url->size() > kMaxExternalUrlBytes || parsed->scheme != "https" ||
      !parsed->username.empty() || !parsed->password.empty()) {
    return https_required();
  }
  // A missing opener and a failed open both give BROWSER_OPEN.
  auto* opener = call.app().state<platform::Opener>();
  // The address as checked, written out the way a browser holds it: blanks around it, tabs and
  // line breaks inside it do not reach the opener.
  if (opener == nullptr || !opener->open_url(serialize_url(*parsed)).ok()) {
    return native_error("BROWSER_OPEN", "Der Systembrowser konnte nicht geöffnet werden.");
  }
  return platform::Json();
}

CommandOutcome open_log_folder(CommandCall& call) {
  // The window check comes first, so a call from the bar is refused before any folder is created.
  if (call.window_label() != windows::kWorkspace) {
    return native_error("LOG_FOLDER_DENIED", "Protokolle sind nur im Arbeitsbereich verfügbar.");
  }
  const auto unavailable =
      native_error("LOG_FOLDER_UNAVAILABLE", "Der Protokollordner ist nicht verfügbar.");
  const auto open_failed =
      native_error("LOG_FOLDER_OPEN_FAILED", "Der Protokollordner konnte nicht geöffnet werden.");
  const auto folders = app_folders();
  if (!folders) return unavailable;
  std::error_code error;
  std::filesystem::create_directories(folders->logs, error);
  if (error) return unavailable;
  struct stat info {};
  // Confirms the path is a directory before handing it to the opener; a failure here reports
  // OPEN_FAILED rather than UNAVAILABLE.
  if (::stat(folders->logs.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return open_failed;
  auto* opener = call.app().state<platform::Opener>();
  if (opener == nullptr || !opener->open_folder(folders->logs).ok()) return open_failed;
  return platform::Json();
}

CommandOutcome set_autostart(CommandCall& call) {
  auto enabled = call.args().required<bool>("enabled");
  if (!enabled) return std::move(enabled).rejection();
  auto* launch = call.app().state<platform::LaunchAtLogin>();
  // A missing service is folded into the same failure path, so the page gets the one
  // AUTOSTART_FAILED text and never the empty one.
  const auto changed = launch == nullptr ? Status(native_error("AUTOSTART_FAILED", ""))
                                         : (*enabled ? launch->enable() : launch->disable());
  if (!changed.ok()) {
    return native_error("AUTOSTART_FAILED", "Der Autostart konnte nicht geändert werden.");
  }
  return platform::Json();
}

CommandOutcome report_avatar_state(CommandCall& call) {
  // The argument is read before the window check, so a call without "state" gets the missing-key
  // rejection from any window.
  auto state = call.args().required<std::string>("state");
  if (!state) return std::move(state).rejection();
  if (call.window_label() != windows::kWorkspace) {
    return native_error("AVATAR_STATE_DENIED", "Diese Aktion ist nur im Arbeitsbereich verfügbar.");
  }
  if (std::find(kAvatarStates.begin(), kAvatarStates.end(), *state) == kAvatarStates.end()) {
    return native_error("AVATAR_STATE_INVALID", "Der Avatar-Status ist ungültig.");
  }
  // Sends {"state":"<value>"} to the bar as "tavro:avatar-state"; whether the bar receives it does
  // not change the reply.
  nlohmann::ordered_json payload;
  payload["state"] = *state;
  (void)windows::emit_to_label(call.app(), windows::kBar, "tavro:avatar-state", payload.dump());
  return platform::Json();
}

}  // namespace tavro::app::commands
