/*
 * Reads the pushed settings record key by key, then validates and applies it in a fixed order. The
 * order is: language, address and key checks, shortcut, the bar's always-on-top level, storing,
 * re-placing the bar and pruning sessions. ShortcutSwitch remembers what it registered and
 * released, so configure can restore the shortcuts when the always-on-top step fails.
 */
#include "lib/commands/configure.hpp"

#include "lib/commands/anon_key.hpp"
#include "lib/session_prune.hpp"
#include "lib/startup/window_options.hpp"
#include "platform/screens.hpp"
#include "tavro/common/language.hpp"
#include "tavro/common/public_https_url.hpp"
#include "windows/bar_language.hpp"
#include "windows/bar_placement.hpp"
#include "windows/emit.hpp"
#include "windows/shortcuts.hpp"
#include "windows/tray_menu.hpp"

namespace tavro::app {
namespace {

// An absent key leaves target at its default. A read error gets the key appended, so reason R
// becomes "R for key `apiUrl`".
template <class T>
std::optional<ReadError> read_key(const nlohmann::json& object, const char* key, T& target) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  auto read = ArgReader<T>::read(*it);
  if (auto* error = std::get_if<ReadError>(&read)) {
    return ReadError{error->reason + " for key `" + key + "`"};
  }
  target = std::move(std::get<0>(read));
  return std::nullopt;
}

}  // namespace

// Keys are read in a fixed order and the first error wins, so a bad alwaysOnTop hides any later
// fault.
ReadResult<NativeSettings> ArgReader<NativeSettings>::read(const nlohmann::json& value) {
  if (!value.is_object()) return expected("struct NativeSettings", value);
  NativeSettings s;
  if (auto e = read_key(value, "alwaysOnTop", s.always_on_top)) return *e;
  if (auto e = read_key(value, "apiUrl", s.api_url)) return *e;
  if (auto e = read_key(value, "supabaseUrl", s.supabase_url)) return *e;
  if (auto e = read_key(value, "supabaseAnonKey", s.supabase_anon_key)) return *e;
  if (auto e = read_key(value, "shortcut", s.shortcut)) return *e;
  if (auto e = read_key(value, "localRetentionDays", s.local_retention_days)) return *e;
  // Checked right after its own read and before locale is read, so 14 is refused even when locale
  // would be valid.
  switch (s.local_retention_days) {
    case 0:
    case 7:
    case 30:
    case 90:
      break;
    default:
      return ReadError{"localRetentionDays must be 0, 7, 30 or 90"};
  }
  if (auto e = read_key(value, "locale", s.locale)) return *e;
  return s;
}

namespace commands {
namespace {

// Step 1: the native language; new window title and menu texts when it changed. The bar's page
// hears the language every time (see bar_language.hpp).
void apply_language(App& app, const std::string& locale) {
  // An unknown locale falls back to the environment's language. The title and tray texts change
  // only when English-ness flips, for example from German to English, and not when it stays the
  // same.
  auto& choice = process_language();
  const Language language = classify_language(locale).value_or(choice.environment_language());
  const bool was_english = choice.is_english();
  choice.set_override(language);
  windows::tell_bar_language(app, language);
  const bool english = language == Language::kEnglish;
  if (english == was_english) return;
  if (app.platform().window_exists(kWorkspaceLabel)) {
    (void)app.platform().set_window_title(kWorkspaceLabel, workspace_title(english));
  }
  windows::relabel_tray_menu(app, english);
}

// Step 7, and its undoing when a later step fails.
class ShortcutSwitch {
 public:
  ShortcutSwitch(App& app, windows::ShortcutRegistry* registry) : app_(app), registry_(registry) {}

  Status apply(const std::string& stored_text, const std::string& new_text,
               const windows::Accelerator& next) {
    const auto stored = windows::parse_accelerator(stored_text);
    const bool same_text = stored_text == new_text;
    // Another spelling of the stored combination is no change either.
    const bool unchanged = same_text || (stored && *stored == next);
    // A missing registry is an error even when the shortcut does not change.
    if (registry_ == nullptr) return windows::shortcut_unavailable_error();
    if (unchanged && registry_->is_registered(next)) return Ok{};
    if (auto registered = registry_->register_shortcut(app_, next); !registered.ok()) {
      // A shortcut the student did not touch that another program still holds stays inactive;
      // it must not keep the rest of the settings from being stored.
      if (unchanged) return Ok{};
      return registered;
    }
    // Registration is recorded only after it succeeded, so undo never removes a shortcut this call
    // did not add.
    registered_ = next;
    // The old shortcut is released only when it changed and still parses. It is recorded only if
    // releasing worked, so undo re-registers just what was freed.
    if (!unchanged && stored && registry_->unregister_shortcut(app_, *stored).ok()) {
      released_ = stored;
    }
    return Ok{};
  }

  // Puts the shortcuts back as they were before apply().
  void undo() {
    if (registered_) (void)registry_->unregister_shortcut(app_, *registered_);
    if (released_) (void)registry_->register_shortcut(app_, *released_);
  }

 private:
  App& app_;
  windows::ShortcutRegistry* registry_;
  std::optional<windows::Accelerator> registered_;
  std::optional<windows::Accelerator> released_;
};

}  // namespace

// The language is applied before any validation, so it stays switched even when a later check
// rejects the settings.
CommandOutcome configure(CommandCall& call) {
  auto read = call.args().required<NativeSettings>("settings");
  if (!read) return std::move(read).rejection();
  NativeSettings settings = std::move(read).value();
  auto& app = call.app();

  apply_language(app, settings.locale);
  if (auto checked = check_public_https_url(settings.api_url); !checked.ok()) {
    return std::move(checked).error();
  }
  if (auto checked = check_public_https_url(settings.supabase_url); !checked.ok()) {
    return std::move(checked).error();
  }
  if (auto checked = check_anon_key(settings.supabase_anon_key); !checked.ok()) {
    return std::move(checked).error();
  }
  const auto accelerator = windows::parse_accelerator(settings.shortcut);
  // can_type refuses a parsed accelerator the registry cannot use, and that is reported with the
  // same SHORTCUT_INVALID code as a parse failure.
  if (!accelerator || !windows::ShortcutRegistry::can_type(app, *accelerator)) {
    return native_error("SHORTCUT_INVALID", "Der Shortcut ist nicht gültig.");
  }

  auto* state = app.state<NativeState>();
  if (state == nullptr) return native_state_error_record();
  {
    auto stored = native_state_error(state->settings);
    if (!stored.ok()) return std::move(stored).error();
    auto& current = *stored.value();

    ShortcutSwitch shortcut(app, app.state<windows::ShortcutRegistry>());
    if (auto switched = shortcut.apply(current.shortcut, settings.shortcut, *accelerator);
        !switched.ok()) {
      return std::move(switched).error();
    }

    // In notch mode with "always on top" the placement raises the bar itself.
    const bool notch_mode = windows::read_notch().has_notch && settings.always_on_top;
    // Without a bar window there is nothing to raise, and the settings are stored without touching
    // Screens.
    if (!notch_mode && app.platform().window_exists(windows::kBar)) {
      auto* screens = app.state<platform::Screens>();
      if (screens == nullptr ||
          !screens->set_always_on_top(windows::kBar, settings.always_on_top).ok()) {
        // The stored record still names the old shortcut: make that true again.
        shortcut.undo();
        return windows::window_action_error();
      }
    }
    // The record is replaced only after both the shortcut step and the level step succeeded.
    current = settings;
  }

  (void)windows::place_bar_window(app, false);
  // A placement failure is ignored. A failing pruner is returned to the page even though the new
  // settings are already stored.
  if (auto* pruner = app.state<SessionOriginPruner>(); pruner != nullptr && pruner->prune) {
    if (auto pruned = pruner->prune(app, call.window_label()); !pruned.ok()) {
      return std::move(pruned).error();
    }
  }
  return platform::Json();
}

}  // namespace commands
}  // namespace tavro::app
