// The status item (tray icon) with its menu. Main thread only; the menu handler runs on the
// main thread. Managed state: app.state<platform::StatusItems>().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tavro/common/result.hpp"

namespace tavro::platform {

struct StatusMenuEntry {
  std::string id;
  std::string text;
};

struct StatusItemOptions {
  std::string id;  // e.g. "tavro-tray"
  // The icon as RGBA rows, top to bottom; the status item may need it as a file in icon_folder.
  std::uint32_t icon_width = 0;
  std::uint32_t icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
  std::filesystem::path icon_folder;
  std::string tooltip;
  std::vector<StatusMenuEntry> entries;  // menu order
  std::function<void(const std::string& entry_id)> on_menu;
};

class StatusItems {
 public:
  virtual ~StatusItems() = default;
  virtual Status create(const StatusItemOptions& options) = 0;
  virtual Status set_entry_text(const std::string& entry_id, const std::string& text) = 0;
};

}  // namespace tavro::platform
