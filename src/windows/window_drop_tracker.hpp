// Noticing another application's window dragged onto the bar. No system event says that a
// foreign window is being dragged, so the window-drop thread samples the left button, Escape,
// the pointer and the window list, and this tracker turns the samples into the bar page's
// events and, on a release over the drop zone, an offer. Pure: the samples come through
// DropSensors, the time and the tokens from the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_list.hpp"
#include "windows/window_offer.hpp"

namespace tavro::windows {

using DropClock = std::chrono::steady_clock;

struct DropPoint {
  double x = 0;
  double y = 0;
};

// The bar's outer frame in points.
struct BarFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// What one pass reads from the system; each read happens only where the pass needs it.
class DropSensors {
 public:
  virtual ~DropSensors() = default;
  virtual bool left_button_down() = 0;
  virtual bool escape_down() = 0;
  virtual std::optional<DropPoint> pointer() = 0;
  virtual std::optional<BarFrame> bar_frame() = 0;
  // Asked afresh: while the button is down.
  virtual std::optional<std::vector<platform::SystemWindow>> list_windows() = 0;
  // The list at rest, which may come from the system's change notices: for the snapshot taken
  // while the button is up.
  virtual std::optional<std::vector<platform::SystemWindow>> resting_windows() = 0;
};

// The bar page's events: tavro:window-drag (shown), tavro:window-drag-point (x, y) and
// tavro:window-offer (token).
struct DropEvent {
  enum class Kind { kDragShown, kDragPoint, kOffer };
  Kind kind = Kind::kDragShown;
  bool shown = false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string token;

  static DropEvent drag_shown(bool shown) { return {Kind::kDragShown, shown, 0, 0, {}}; }
  static DropEvent drag_point(std::int64_t x, std::int64_t y) {
    return {Kind::kDragPoint, false, x, y, {}};
  }
  static DropEvent offered(std::string token) {
    return {Kind::kOffer, false, 0, 0, std::move(token)};
  }
  bool operator==(const DropEvent&) const = default;
};

struct DropPass {
  std::vector<DropEvent> events;
  std::optional<WindowOffer> offer;  // to store before its event is sent
  std::chrono::milliseconds sleep{100};
};

inline constexpr double kDragStartDistance = 12;
inline constexpr auto kSnapshotUsable = std::chrono::milliseconds(250);
inline constexpr std::size_t kMaxSnapshot = 256;

class WindowDropTracker {
 public:
  explicit WindowDropTracker(std::function<std::string()> new_token)
      : new_token_(std::move(new_token)) {}

  DropPass pass(DropSensors& sensors, DropClock::time_point now);

 private:
  struct Sample {
    platform::SystemWindow window;
    DropClock::time_point taken;
  };
  enum class Tracking { kNone, kTracking, kDisqualified };

  void take_snapshot(DropSensors& sensors, DropClock::time_point now);
  void hide(DropPass& pass);
  void drag_point(DropPass& pass, DropPoint pointer, const BarFrame& bar);
  void button_held(DropSensors& sensors, DropPass& pass);
  void follow(DropSensors& sensors, DropPass& pass, const platform::SystemWindow& window);
  void button_released(DropSensors& sensors, DropPass& pass, bool escape,
                       DropClock::time_point now);
  bool moved_far_enough(const platform::SystemWindow& now) const;

  std::function<std::string()> new_token_;
  bool button_was_down_ = false;
  std::vector<Sample> snapshot_;
  std::optional<std::vector<Sample>> candidates_;
  Tracking tracking_ = Tracking::kNone;
  platform::SystemWindow start_;  // id, owner, position and size at the start of the drag
  bool acquired_ = false;
  bool cancelled_ = false;
  bool shown_ = false;
  std::optional<std::pair<std::int64_t, std::int64_t>> last_point_;
};

// Zones around the bar, in points: the drop zone and the near zone 60 points around it.
bool in_drop_zone(DropPoint pointer, const BarFrame& bar);
bool in_near_zone(DropPoint pointer, const BarFrame& bar);

}  // namespace tavro::windows
