// The outline of a window that draws only part of itself. A screen with a compositing manager
// blends the transparent rest with what lies below; without one the X server fills it with
// black, so there the window is cut to the area it draws (the X Shape extension). The
// application reaches it as managed state: app.state<platform::WindowShapes>().
#pragma once

#include <string>
#include <vector>

namespace tavro::platform {

// A rectangle in the window's logical points.
struct ShapeRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ShapeRect&) const = default;
};

// Sent to a window each time its drawn area is given or the compositing manager comes or
// goes: a JSON boolean, true while the window is cut to its drawn area.
inline constexpr const char* kWindowCutEvent = "tavro:window-cut";

class WindowShapes {
 public:
  virtual ~WindowShapes() = default;
  // The area the window draws, on the main thread. It takes effect while the screen has no
  // compositing manager and again whenever one goes away; with one the window stays whole.
  virtual void set_drawn_area(const std::string& label, std::vector<ShapeRect> area) = 0;
  // While held, the window shows what it showed when the hold began, and nothing at all when it
  // was hidden then, also once it is shown; areas given meanwhile wait for the release. Its page
  // draws all the while as on screen, so the release shows a drawn page, never an empty window
  // (which is black without a compositing manager). Main thread.
  virtual void hold(const std::string& label) = 0;
  virtual void release(const std::string& label) = 0;
};

}  // namespace tavro::platform
