/*
 * Keeps a set of GTK accelerator texts beside the platform's key grabs. Registering checks the set
 * under the lock, grabs the keys with on_global_shortcut as the handler, and only then adds the
 * text; unregistering drops the text first, then releases the grab. Every failure other than the
 * release's own status comes back as SHORTCUT_UNAVAILABLE.
 */
#include "windows/shortcuts.hpp"

#include "platform/global_shortcut.hpp"
#include "windows/bar_activation.hpp"

namespace tavro::windows {

NativeError shortcut_unavailable_error() {
  return native_error("SHORTCUT_UNAVAILABLE", "Der Shortcut ist bereits belegt.");
}

bool ShortcutRegistry::is_registered(const Accelerator& accelerator) const {
  std::lock_guard lock(mutex_);
  // Accelerators are compared by their GTK text, so two that print the same count as one.
  return registered_.count(accelerator.gtk_text()) > 0;
}

bool ShortcutRegistry::can_type(app::App& app, const Accelerator& accelerator) {
  // Without the facility nothing can be told here; registering it fails on its own.
  auto* shortcuts = app.state<platform::GlobalShortcuts>();
  return shortcuts == nullptr || shortcuts->can_type(accelerator.gtk_text());
}

Status ShortcutRegistry::register_shortcut(app::App& app, const Accelerator& accelerator) {
  auto* shortcuts = app.state<platform::GlobalShortcuts>();
  const std::string text = accelerator.gtk_text();
  {
    std::lock_guard lock(mutex_);
    if (shortcuts == nullptr || registered_.count(text) > 0) return shortcut_unavailable_error();
  }
  // The text enters the table only once the grab succeeded, so a refused combination leaves no
  // entry behind.
  if (!shortcuts->grab(text, [&app] { on_global_shortcut(app); }).ok()) {
    return shortcut_unavailable_error();
  }
  std::lock_guard lock(mutex_);
  registered_.insert(text);
  return Ok{};
}

Status ShortcutRegistry::unregister_shortcut(app::App& app, const Accelerator& accelerator) {
  auto* shortcuts = app.state<platform::GlobalShortcuts>();
  const std::string text = accelerator.gtk_text();
  {
    std::lock_guard lock(mutex_);
    // An accelerator never registered here, or already removed, fails before the platform is
    // asked.
    if (registered_.erase(text) == 0) return shortcut_unavailable_error();
  }
  if (shortcuts == nullptr) return shortcut_unavailable_error();
  return shortcuts->release(text);
}

void on_global_shortcut(app::App& app) { (void)show_bar_window(app); }

Status register_default_shortcut(app::App& app) {
  auto accelerator = parse_accelerator(kDefaultShortcut);
  auto* registry = app.state<ShortcutRegistry>();
  // A default that does not parse, or an app without the registry, reads as an unavailable
  // shortcut.
  if (!accelerator || registry == nullptr) return shortcut_unavailable_error();
  return registry->register_shortcut(app, *accelerator);
}

}  // namespace tavro::windows
