/*
 * Opens the workspace window and keeps it fitted to its monitor's work area. open_workspace reads
 * the optional arguments, and open_workspace_panel checks the ids and panel name, unminimizes,
 * fits, shows and focuses the window, then emits the open events. check_workspace_window leaves a
 * minimized, maximized or fullscreen window alone, picks its monitor, else the primary, else the
 * first, and applies the minimum size, inner size and position from plan_workspace_fit. The
 * watchdog repeats bar placement and this check on the main thread every period.
 */
#include "windows/workspace_window.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "tavro/common/uuid.hpp"
#include "windows/bar_placement.hpp"
#include "windows/emit.hpp"
#include "windows/notch_plan.hpp"

namespace tavro::windows {
namespace {

// Only these panel names are accepted, compared exactly.
constexpr std::array<std::string_view, 5> kPanels{"settings", "account", "context", "send-preview",
                                                  "document-review"};

NativeError source_invalid() {
  return native_error("SOURCE_INVALID", "Diese Quelle ist nicht gültig.");
}

// A one-key JSON object, for example {"panel":"account"}.
std::string one_key(const char* key, const std::string& value) {
  nlohmann::ordered_json payload;
  payload[key] = value;
  return payload.dump();
}

// Saturates at zero instead of wrapping: 3 - 5 gives 0.
std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// Clamps into [lo, lo + span]; a negative span pins the value to lo.
std::int32_t clamp_position(std::int64_t value, std::int64_t lo, std::int64_t span) {
  const std::int64_t hi = lo + std::max<std::int64_t>(span, 0);
  return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

}  // namespace

Status open_workspace_panel(app::App& app, const std::optional<std::string>& source_id,
                            const std::optional<std::string>& panel,
                            const std::optional<std::string>& document_id) {
  // All arguments are checked before the window is touched, so a bad id changes nothing.
  if (source_id && !parse_uuid(*source_id)) return source_invalid();
  if (document_id && !parse_uuid(*document_id)) return source_invalid();
  if (panel && std::find(kPanels.begin(), kPanels.end(), *panel) == kPanels.end()) {
    return native_error("PANEL_INVALID", "Dieser Arbeitsbereich ist nicht freigegeben.");
  }
  auto& platform = app.platform();
  if (!platform.window_exists(kWorkspace)) return window_action_error();
  if (auto* screens = app.state<platform::Screens>()) {
    if (!screens->unminimize(kWorkspace).ok()) return window_action_error();
  }
  // Fitted before it is shown, so the window appears inside its work area.
  if (auto checked = check_workspace_window(app, kWorkspace); !checked.ok()) return checked;
  if (!platform.show_window(kWorkspace).ok() || !platform.focus_window(kWorkspace).ok()) {
    return window_action_error();
  }
  // Emit results are ignored: the call succeeds even if an event fails. Events go out as source,
  // document, then panel.
  if (source_id)
    (void)emit_to_label(app, kWorkspace, "tavro:open-source", one_key("sourceId", *source_id));
  if (document_id) {
    (void)emit_to_label(app, kWorkspace, "tavro:open-document",
                        one_key("documentId", *document_id));
  }
  if (panel) (void)emit_to_label(app, kWorkspace, "tavro:show-panel", one_key("panel", *panel));
  return Ok{};
}

std::optional<WorkspaceFit> plan_workspace_fit(platform::PixelPoint work_position,
                                               platform::PixelSize work_size, double scale,
                                               platform::PixelPoint outer_position,
                                               platform::PixelSize outer_size,
                                               platform::PixelSize inner_size) {
  // Zero sizes or an unusable scale give no plan, and the caller leaves the window as it is.
  if (inner_size.width == 0 || inner_size.height == 0 || work_size.width == 0 ||
      work_size.height == 0 || !usable_scale(scale)) {
    return std::nullopt;
  }
  // The decoration size is outer minus inner, zero when the outer size is the smaller one.
  const std::uint32_t frame_w = saturating_sub(outer_size.width, inner_size.width);
  const std::uint32_t frame_h = saturating_sub(outer_size.height, inner_size.height);
  // At least 1 pixel stays available even when the frame fills the whole work area.
  const std::uint32_t available_w =
      std::max<std::uint32_t>(1, saturating_sub(work_size.width, frame_w));
  const std::uint32_t available_h =
      std::max<std::uint32_t>(1, saturating_sub(work_size.height, frame_h));
  // Rounded half away from zero and never below 1 pixel.
  const auto scaled = [](double value) {
    return static_cast<std::uint32_t>(std::max<std::int64_t>(1, *round_half_away(value)));
  };
  WorkspaceFit fit;
  fit.minimum = {std::min(available_w, scaled(scale * kWorkspaceMinWidth)),
                 std::min(available_h, scaled(scale * kWorkspaceMinHeight))};
  // The inner size grows to the minimum but never beyond what is available; for example a width of
  // 800 with 1420 available stays 800 when the minimum is smaller.
  fit.inner = {std::min(available_w, std::max(fit.minimum.width, inner_size.width)),
               std::min(available_h, std::max(fit.minimum.height, inner_size.height))};
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Summed in 64 bits and capped at the 32-bit maximum so a large frame cannot wrap.
  const auto outer_w =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(kMax, 1ull * fit.inner.width + frame_w));
  const auto outer_h =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(kMax, 1ull * fit.inner.height + frame_h));
  // Example: work area x 0 and width 1440 with an outer width of 820 allows x from 0 to 620; x 700
  // becomes 620 and x -30 becomes 0.
  fit.position = {
      clamp_position(outer_position.x, work_position.x,
                     static_cast<std::int64_t>(saturating_sub(work_size.width, outer_w))),
      clamp_position(outer_position.y, work_position.y,
                     static_cast<std::int64_t>(saturating_sub(work_size.height, outer_h)))};
  return fit;
}

Status check_workspace_window(app::App& app, const std::string& label) {
  auto* screens = app.state<platform::Screens>();
  // Without Screens there is nothing to check, which counts as success.
  if (screens == nullptr) return Ok{};
  auto minimized = screens->is_minimized(label);
  if (!minimized.ok()) return window_action_error();
  if (minimized.value() || app.platform().is_window_maximized(label)) return Ok{};
  auto fullscreen = screens->is_fullscreen(label);
  if (!fullscreen.ok()) return window_action_error();
  if (fullscreen.value()) return Ok{};

  auto monitor = screens->window_monitor(label);
  // Falls back to the primary monitor, then to the first one listed; with none the check succeeds
  // without changes.
  if (!monitor) monitor = screens->primary_monitor();
  if (!monitor) {
    auto all = screens->monitors();
    if (all.empty()) return Ok{};
    monitor = all.front();
  }
  auto position = screens->outer_position(label);
  auto outer = screens->outer_size(label);
  auto inner = screens->inner_size(label);
  if (!position.ok() || !outer.ok() || !inner.ok()) return window_action_error();
  const auto fit = plan_workspace_fit(monitor->work_position, monitor->work_size, monitor->scale,
                                      position.value(), outer.value(), inner.value());
  // No plan means success with nothing changed.
  if (!fit) return Ok{};
  if (!screens->set_min_inner_size(label, fit->minimum).ok()) return window_action_error();
  // Size and position are set only when they differ, so a window that already fits gets no set
  // calls.
  if (inner.value() != fit->inner && !screens->set_inner_size(label, fit->inner).ok()) {
    return window_action_error();
  }
  if (position.value() != fit->position && !screens->set_position(label, fit->position).ok()) {
    return window_action_error();
  }
  return Ok{};
}

void workspace_watchdog_loop(app::App& app, StopFlag& stop) {
  auto& platform = app.platform();
  while (stop.sleep_for(kWatchdogPeriod)) {
    // One hand-over for the whole round: on the main thread every window question below is
    // answered at once instead of waking both threads for each of them. A round the main
    // thread could not start within a second is dropped (also when it has stopped turning at
    // the end); the next one comes soon enough.
    (void)platform::run_on_main_within(
        platform,
        [&app, &stop] {
          (void)place_bar_window(app, false);
          // Checked between bar placement and the workspace check, so a stop set meanwhile skips
          // the rest of the round.
          if (stop.is_set()) return false;
          if (app.platform().window_exists(kWorkspace)) {
            (void)check_workspace_window(app, kWorkspace);
          }
          return true;
        },
        std::chrono::seconds(1));
  }
}

app::CommandOutcome open_workspace(app::CommandCall& call) {
  auto source_id = call.args().optional<std::string>("sourceId");
  // Each argument is read in turn; a rejected one ends the command before the next is read.
  if (!source_id) return std::move(source_id).rejection();
  auto panel = call.args().optional<std::string>("panel");
  if (!panel) return std::move(panel).rejection();
  auto document_id = call.args().optional<std::string>("documentId");
  if (!document_id) return std::move(document_id).rejection();
  auto opened = open_workspace_panel(call.app(), *source_id, *panel, *document_id);
  if (!opened.ok()) return std::move(opened).error();
  // Success answers with a default Json value.
  return platform::Json();
}

}  // namespace tavro::windows
