/*
 * Turns each pass's samples into the bar page's drag events and, at most once per release, an
 * offer. While the button is up a pass keeps a snapshot of the resting windows. A press turns the
 * part of it younger than 250 ms into candidates. While the button is held, the first window in a
 * fresh list that moved without resizing is followed, and the page learns when the pointer comes
 * near the bar and where. A release over the drop zone after a move of at least 12 points yields
 * an offer with a token from the caller.
 */
#include "windows/window_drop_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavro::windows {
namespace {

constexpr double kDropLeftInset = 10;
constexpr double kDropMaxRight = 310;
constexpr double kDropMaxBottom = 210;
constexpr double kNearMargin = 60;
constexpr auto kFastPoll = std::chrono::milliseconds(50);
constexpr auto kSlowPoll = std::chrono::milliseconds(100);

bool same_size(const platform::SystemWindow& a, const platform::SystemWindow& b) {
  return a.width == b.width && a.height == b.height;
}

std::optional<platform::SystemWindow> find_in(
    const std::optional<std::vector<platform::SystemWindow>>& list, std::uint32_t id,
    std::int32_t pid) {
  if (!list) return std::nullopt;
  for (const auto& window : *list) {
    if (window.window_id == id && window.owner_pid == pid) return window;
  }
  return std::nullopt;
}

}  // namespace

// Example: bar at (100, 50), 400 by 40 points: x in [110, 410) because the width is capped at 310,
// y in [50, 90); right and bottom edges are excluded.
bool in_drop_zone(DropPoint p, const BarFrame& bar) {
  return p.x >= bar.x + kDropLeftInset && p.x < bar.x + std::min(bar.width, kDropMaxRight) &&
         p.y >= bar.y && p.y < bar.y + std::min(bar.height, kDropMaxBottom);
}

// The drop zone grown by 60 on every side; for the same bar x in [50, 470) and y in [-10, 150).
bool in_near_zone(DropPoint p, const BarFrame& bar) {
  return p.x >= bar.x + kDropLeftInset - kNearMargin &&
         p.x < bar.x + std::min(bar.width, kDropMaxRight) + kNearMargin &&
         p.y >= bar.y - kNearMargin &&
         p.y < bar.y + std::min(bar.height, kDropMaxBottom) + kNearMargin;
}

// Either axis alone reaching 12 points is enough; a move of (11, 11) is not.
bool WindowDropTracker::moved_far_enough(const platform::SystemWindow& now) const {
  return std::abs(now.x - start_.x) >= kDragStartDistance ||
         std::abs(now.y - start_.y) >= kDragStartDistance;
}

DropPass WindowDropTracker::pass(DropSensors& sensors, DropClock::time_point now) {
  DropPass pass;
  const bool button = sensors.left_button_down();
  const bool escape = sensors.escape_down();
  // True only on the pass where the button goes from up to down.
  const bool pressed = button && !button_was_down_;
  button_was_down_ = button;

  if (pressed) {
    // Only a snapshot from just before the press shows where the windows were.
    std::vector<Sample> fresh;
    for (const auto& sample : snapshot_) {
      if (now - sample.taken <= kSnapshotUsable) fresh.push_back(sample);
    }
    // An empty list still counts as candidates, so the held button lists windows but finds nothing
    // to follow.
    candidates_ = std::move(fresh);
    snapshot_.clear();
    // Reset per press: lines below allow only one window to be acquired per press.
    acquired_ = false;
    cancelled_ = false;
  }
  if (escape) {
    // Escape cancels the rest of the press only while candidates are still pending; it always ends
    // tracking.
    if (candidates_) {
      cancelled_ = true;
      candidates_.reset();
    }
    tracking_ = Tracking::kNone;
  }

  if (button) {
    button_held(sensors, pass);
  } else {
    button_released(sensors, pass, escape, now);
  }
  // 50 ms while the button is down or a window is followed, else 100 ms.
  pass.sleep = button || tracking_ != Tracking::kNone ? kFastPoll : kSlowPoll;
  return pass;
}

void WindowDropTracker::button_held(DropSensors& sensors, DropPass& pass) {
  if (cancelled_) return hide(pass);
  if (tracking_ == Tracking::kNone) {
    if (!candidates_) return hide(pass);
    // The window being dragged: the frontmost one whose position changed since the press
    // while its size did not.
    const auto list = sensors.list_windows();
    std::optional<platform::SystemWindow> dragged;
    if (list) {
      for (const auto& window : *list) {
        const bool moved =
            std::any_of(candidates_->begin(), candidates_->end(), [&](const Sample& c) {
              return c.window.window_id == window.window_id &&
                     c.window.owner_pid == window.owner_pid && same_size(c.window, window) &&
                     (c.window.x != window.x || c.window.y != window.y);
            });
        if (moved) {
          dragged = window;
          break;
        }
      }
    }
    if (!dragged || acquired_) return hide(pass);
    acquired_ = true;
    // The dragged window matched a candidate with the same id and owner, so this search cannot
    // come back empty.
    const auto start = std::find_if(candidates_->begin(), candidates_->end(), [&](const Sample& c) {
      return c.window.window_id == dragged->window_id && c.window.owner_pid == dragged->owner_pid;
    });
    start_ = start->window;
    candidates_.reset();
    // The first candidate with that id and owner may not be the one that matched, for example a
    // duplicate entry of another size.
    if (!same_size(start_, *dragged)) {
      tracking_ = Tracking::kDisqualified;
      return hide(pass);
    }
    tracking_ = Tracking::kTracking;
    return follow(sensors, pass, *dragged);
  }
  if (tracking_ == Tracking::kDisqualified) return hide(pass);
  // Listed afresh on every held pass to follow the window's current position.
  const auto window = find_in(sensors.list_windows(), start_.window_id, start_.owner_pid);
  if (!window) {
    tracking_ = Tracking::kNone;
    // The window vanished: cancelled_ hides the rest of the press and keeps the release from
    // offering it.
    cancelled_ = true;
    return hide(pass);
  }
  if (!same_size(start_, *window)) {  // resized, not moved
    tracking_ = Tracking::kDisqualified;
    return hide(pass);
  }
  follow(sensors, pass, *window);
}

void WindowDropTracker::follow(DropSensors& sensors, DropPass& pass,
                               const platform::SystemWindow& window) {
  if (!moved_far_enough(window)) return hide(pass);
  const auto bar = sensors.bar_frame();
  const auto pointer = sensors.pointer();
  if (!bar || !pointer) return hide(pass);
  const bool near = in_near_zone(*pointer, *bar);
  // A shown event goes out only when the near state flips; leaving the near zone was already
  // announced here before shown_ is cleared.
  if (near != shown_) pass.events.push_back(DropEvent::drag_shown(near));
  if (near) return drag_point(pass, *pointer, *bar);
  shown_ = false;
  last_point_.reset();
}

void WindowDropTracker::button_released(DropSensors& sensors, DropPass& pass, bool escape,
                                        DropClock::time_point now) {
  if (tracking_ == Tracking::kNone) {
    // Button up with nothing followed: Escape empties the snapshot so the next press has no
    // candidates; otherwise it is refreshed.
    candidates_.reset();
    if (escape) {
      snapshot_.clear();
    } else {
      take_snapshot(sensors, now);
    }
    return hide(pass);
  }
  if (escape) {
    candidates_.reset();
    snapshot_.clear();
    tracking_ = Tracking::kNone;
    return hide(pass);
  }
  if (!cancelled_) {
    const auto pointer = sensors.pointer();
    const auto bar = sensors.bar_frame();
    const bool over_bar = pointer && bar && in_drop_zone(*pointer, *bar);
    const auto window = over_bar
                            ? find_in(sensors.list_windows(), start_.window_id, start_.owner_pid)
                            : std::nullopt;
    // The list is fetched only when the pointer is over the drop zone; the window must keep its
    // starting size and be at least 12 points from its start.
    if (window && same_size(start_, *window) && tracking_ == Tracking::kTracking &&
        moved_far_enough(*window)) {
      WindowOffer offer{new_token_(), now, start_.window_id, start_.owner_pid};
      pass.events.push_back(DropEvent::offered(offer.token));
      pass.offer = std::move(offer);
    }
  }
  // Snapshot taken after the release, so the next press compares against where windows rest after
  // this drop.
  take_snapshot(sensors, now);
  tracking_ = Tracking::kNone;
  hide(pass);
}

void WindowDropTracker::hide(DropPass& pass) {
  if (shown_) {
    pass.events.push_back(DropEvent::drag_shown(false));
    shown_ = false;
  }
  last_point_.reset();
}

// Pointer relative to the bar, clamped to [0, width] and [0, height], then rounded. Example:
// pointer (150.5, 60) over a bar at (100, 50), 400 by 40, gives (51, 10); an unchanged point while
// shown sends nothing.
void WindowDropTracker::drag_point(DropPass& pass, DropPoint pointer, const BarFrame& bar) {
  // std::round rounds halves away from zero.
  const std::pair<std::int64_t, std::int64_t> point{
      static_cast<std::int64_t>(std::round(std::clamp(pointer.x - bar.x, 0.0, bar.width))),
      static_cast<std::int64_t>(std::round(std::clamp(pointer.y - bar.y, 0.0, bar.height)))};
  if (!(shown_ && last_point_ == point)) {
    pass.events.push_back(DropEvent::drag_point(point.first, point.second));
    last_point_ = point;
  }
  shown_ = true;
}

void WindowDropTracker::take_snapshot(DropSensors& sensors, DropClock::time_point now) {
  // Cleared first, so a snapshot cut short leaves no stale entries.
  candidates_.reset();
  snapshot_.clear();
  // A press between the two reads would make this snapshot one of the drag, not of before it.
  if (sensors.left_button_down()) return;
  if (auto list = sensors.resting_windows()) {
    for (const auto& window : *list) {
      // At most 256 windows are kept; the rest of the list is ignored.
      if (snapshot_.size() == kMaxSnapshot) break;
      snapshot_.push_back({window, now});
    }
  }
}

}  // namespace tavro::windows
