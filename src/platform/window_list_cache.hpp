// The window list kept up to date from the system's change notices, for a thread that wants
// the list ten times a second: between notices nothing is asked again, and after one only
// what it names is read. Pure: the reads go through WindowReads and the notices come from the
// caller, so the bookkeeping is tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/window_list_filter.hpp"

namespace tavro::platform {

class WindowReads {
 public:
  virtual ~WindowReads() = default;
  // The windows front to back; `managed` is set when a window manager keeps the list.
  virtual std::vector<std::uint32_t> stacking(bool& managed) = 0;
  virtual std::optional<std::uint32_t> current_desktop() = 0;
  // Everything the list needs of one window (`managed` as stacking() reported it).
  virtual RawWindow window(std::uint32_t id, bool managed) = 0;
  // From now on the window's own changes are noticed; called before its first read.
  virtual void watch(std::uint32_t id) = 0;
};

class WindowListCache {
 public:
  // Notices. A window the cache does not know (a window manager's frame, say) may hold one it
  // knows, so a change to it makes every window stale.
  void stacking_changed() { order_stale_ = true; }
  void desktop_changed() { desktop_stale_ = true; }
  void window_changed(std::uint32_t id);
  void all_changed();

  // The windows front to back, at most the first 512, each as fresh as the notices allow.
  std::vector<RawWindow> refresh(WindowReads& reads);
  std::optional<std::uint32_t> current_desktop() const { return desktop_; }

 private:
  struct Entry {
    RawWindow raw;
    bool stale = true;
  };

  bool order_stale_ = true;
  bool desktop_stale_ = true;
  bool managed_ = false;
  std::vector<std::uint32_t> order_;
  std::unordered_map<std::uint32_t, Entry> windows_;
  std::optional<std::uint32_t> desktop_;
};

}  // namespace tavro::platform
