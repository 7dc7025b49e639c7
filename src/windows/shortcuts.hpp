// The global shortcut that brings up the bar: our own table of what is registered now, over the
// platform's key grabs. Main thread only.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "lib/app.hpp"
#include "tavro/common/result.hpp"
#include "windows/accelerator.hpp"

namespace tavro::windows {

inline constexpr const char* kDefaultShortcut = "CommandOrControl+Shift+D";

// Managed state.
class ShortcutRegistry {
 public:
  bool is_registered(const Accelerator& accelerator) const;
  // Whether the keyboard has the combination's key where its modifiers reach it.
  static bool can_type(app::App& app, const Accelerator& accelerator);
  // SHORTCUT_UNAVAILABLE when the combination is registered already or another program holds it.
  Status register_shortcut(app::App& app, const Accelerator& accelerator);
  Status unregister_shortcut(app::App& app, const Accelerator& accelerator);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> registered_;  // GTK texts
};

NativeError shortcut_unavailable_error();

// Every registered shortcut does the same: on press, show the bar.
void on_global_shortcut(app::App& app);

// Registers "CommandOrControl+Shift+D" at start-up.
Status register_default_shortcut(app::App& app);

}  // namespace tavro::windows
