// Whether a repaint of a web view covers the whole view, or only part of it (see
// platform/gtk/gtk_view_paint.cpp, which draws partial repaints through an image of the view).
#pragma once

namespace tavro::platform {

// A rectangle in the view's logical points.
struct ViewRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// True when `asked` reaches over the whole view of `width` × `height` points; an empty view
// counts as covered.
bool covers_whole_view(const ViewRect& asked, int width, int height);

}  // namespace tavro::platform
