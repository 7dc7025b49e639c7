/*
 * Runs the click-to-pick loop. pick_window takes a crosshair grab of pointer and keyboard on the
 * root, then reads events until Escape, button 3, or the release of a button 1 press that found a
 * window. client_window_at resolves the press: it walks the root's top-level children from the top
 * of the stacking order down and searches each containing one breadth first for a viewable window
 * with WM_STATE. Each window query runs under an ErrorTrap, so a window destroyed mid-walk is
 * skipped. The RAII holders free the cursor and release the grab on every return path.
 */
#include "window_picker.hpp"

#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <deque>
#include <thread>
#include <vector>

#include "x11_session.hpp"

namespace tavro::capture_helper {
namespace {

using Clock = std::chrono::steady_clock;

// A click that opened the picker may still hold a grab for a moment.
constexpr auto kGrabPatience = std::chrono::milliseconds(1000);
// Sleep between grab attempts: within the one-second patience that gives about 20 tries, fewer
// when the caller's deadline comes sooner.
constexpr auto kGrabRetry = std::chrono::milliseconds(50);

// Owns a font cursor. In pick_window it is declared before the Grab that shows it, so it is freed
// only after the grab is released.
class CursorHandle {
 public:
  CursorHandle(Display* display, unsigned shape)
      : display_(display), cursor_(XCreateFontCursor(display, shape)) {}
  CursorHandle(const CursorHandle&) = delete;
  CursorHandle& operator=(const CursorHandle&) = delete;
  ~CursorHandle() { XFreeCursor(display_, cursor_); }
  Cursor get() const { return cursor_; }

 private:
  Display* display_;
  Cursor cursor_;
};

// Remembers which of the two grabs succeeded and releases only those. The flush sends the release
// at once rather than leaving it in Xlib's buffer.
class Grab {
 public:
  explicit Grab(Display* display) : display_(display) {}
  Grab(const Grab&) = delete;
  Grab& operator=(const Grab&) = delete;
  ~Grab() {
    if (keyboard_) XUngrabKeyboard(display_, CurrentTime);
    if (pointer_) XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
  }

  // Pointer first, then keyboard. A grab already held is kept across retries and not asked for
  // again. give_up is the earlier of one second from now and the caller's deadline. On false, a
  // half-taken grab stays with the destructor.
  bool take(Window root, Cursor cursor, Clock::time_point deadline) {
    const auto give_up = std::min(Clock::now() + kGrabPatience, deadline);
    for (;;) {
      if (!pointer_) {
        pointer_ =
            XGrabPointer(display_, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                         GrabModeAsync, None, cursor, CurrentTime) == GrabSuccess;
      }
      if (pointer_ && !keyboard_) {
        keyboard_ = XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync,
                                  CurrentTime) == GrabSuccess;
      }
      if (pointer_ && keyboard_) return true;
      if (Clock::now() >= give_up) return false;
      std::this_thread::sleep_for(kGrabRetry);
    }
  }

 private:
  Display* display_;
  bool pointer_ = false;
  bool keyboard_ = false;
};

// Waits for the connection to have events, at most until the deadline; false at the deadline.
bool wait_for_events(Display* display, Clock::time_point deadline) {
  // XPending counts queued events. Each poll waits at most 100 ms, so the deadline is checked at
  // least that often: 350 ms left waits 100, 100, 100, then 50. A wake-up with only part of an
  // event loops back to XPending.
  while (XPending(display) == 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast truncates, so under one millisecond left counts as the deadline.
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
  }
  return true;
}

}  // namespace

namespace {

// Viewable and drawable: a window whose pixels can be read.
bool viewable_output(Display* display, Window window, XWindowAttributes& attributes) {
  // A window destroyed meanwhile raises BadWindow. The trap turns that into false instead of
  // trusting the attributes.
  ErrorTrap trap(display);
  const bool read = XGetWindowAttributes(display, window, &attributes) != 0;
  return read && !trap.failed() && attributes.map_state == IsViewable &&
         attributes.c_class == InputOutput;
}

// XQueryTree lists children bottom of the stacking order first. A failed query gives an empty
// list, and the array is freed whether or not it was used.
std::vector<Window> children_bottom_up(Display* display, Window window) {
  ErrorTrap trap(display);
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && !trap.failed()) {
    out.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return out;
}

// The client in a top-level window's tree, breadth first, topmost sibling first.
Window client_in(Display* display, Window top_level) {
  std::deque<Window> queue{top_level};
  while (!queue.empty()) {
    const Window window = queue.front();
    queue.pop_front();
    XWindowAttributes attributes{};
    if (!viewable_output(display, window, attributes)) continue;
    // The first viewable window with WM_STATE ends the search, the top-level itself included. A
    // window that is not viewable is skipped together with its whole subtree.
    if (has_property(display, window, "WM_STATE")) return window;
    const auto children = children_bottom_up(display, window);
    // Appending the children in reverse puts the topmost sibling first in the queue.
    queue.insert(queue.end(), children.rbegin(), children.rend());
  }
  return None;
}

}  // namespace

Window client_window_at(Display* display, int root_x, int root_y) {
  const auto top_levels = children_bottom_up(display, DefaultRootWindow(display));
  Window unmanaged = None;
  // Reverse iteration visits the top-levels topmost first.
  for (auto it = top_levels.rbegin(); it != top_levels.rend(); ++it) {
    XWindowAttributes a{};
    if (!viewable_output(display, *it, a)) continue;
    // x and y give the outer corner, border included. With x 100, width 200 and border 1, columns
    // 100 to 301 count as inside.
    const int outer_width = a.width + 2 * a.border_width;
    const int outer_height = a.height + 2 * a.border_width;
    if (root_x < a.x || root_y < a.y || root_x >= a.x + outer_width ||
        root_y >= a.y + outer_height) {
      continue;
    }
    if (const Window client = client_in(display, *it); client != None) return client;
    // Fallback: the topmost containing, non-override-redirect top-level without a client. Lower
    // top-levels are still searched, and any client found there is returned instead.
    if (unmanaged == None && !a.override_redirect) unmanaged = *it;
  }
  // Without a window manager nothing carries WM_STATE: the application's own top-level counts.
  return unmanaged;
}

PickResult pick_window(Display* display, Clock::time_point deadline) {
  const Window root = DefaultRootWindow(display);
  CursorHandle cursor(display, XC_crosshair);
  Grab grab(display);
  // The grab failed, or was only half taken before the patience ran out.
  if (!grab.take(root, cursor.get(), deadline)) return FailureCode::kPermission;

  // Set by a button 1 press. A press on the bare desktop leaves it None, so a later press can
  // still pick.
  Window chosen = None;
  unsigned chosen_button = 0;
  for (;;) {
    if (!wait_for_events(display, deadline)) return FailureCode::kTimeout;
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == KeyPress) {
      // The keysym of group 0, level 0, so Escape matches whatever modifiers are held.
      if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0) ==
          XK_Escape) {
        return Cancelled{};
      }
    } else if (event.type == ButtonPress && chosen == None) {
      // Checked only while nothing is chosen; once a press has picked, further presses are
      // ignored.
      if (event.xbutton.button == Button3) return Cancelled{};
      // A press on the bare desktop picks nothing; the student may try again.
      if (event.xbutton.button == Button1) {
        chosen = client_window_at(display, event.xbutton.x_root, event.xbutton.y_root);
        // Only the release of this same button completes the pick; other releases pass by.
        chosen_button = event.xbutton.button;
      }
    } else if (event.type == ButtonRelease && chosen != None &&
               event.xbutton.button == chosen_button) {
      // Released inside the grab, so the window under it never sees half a click.
      return Picked{chosen};
    }
  }
}

}  // namespace tavro::capture_helper
