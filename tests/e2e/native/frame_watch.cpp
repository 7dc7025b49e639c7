// Looks at a rectangle of the screen as a student's eye would, to catch a frame that is on the
// screen for a moment only: reads it from the X server every few milliseconds.
//   tavro-frame-watch X Y WIDTH HEIGHT [DARKEST_PPM]
// Prints "watching" once the first look is taken, then one line per look: the milliseconds since
// the first look, the share (0 to 1) of the rectangle's pixels that are not black or nearly so,
// and that share in the rectangle below its top kTopBand rows (where a collapsed pill lies):
// an open island drawn on black lights some of that part, an empty window or an old frame with
// only the pill none of it. The darkest look (the lowest share) is saved as a PPM picture to
// DARKEST_PPM when given. Ends when standard input closes. Exit status 1 when the rectangle cannot
// be read.
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLookEveryMs = 4;
constexpr int kNearlyBlack = 20;  // of 255, on the grey scale
constexpr int kTopBand = 40;

int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

void save_ppm(const char* path, XImage* image) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(channel(pixel, image->red_mask)),
                                    static_cast<unsigned char>(channel(pixel, image->green_mask)),
                                    static_cast<unsigned char>(channel(pixel, image->blue_mask))};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
}

double lit_share(XImage* image, int from_row = 0) {
  if (from_row >= image->height) return 0;
  long lit = 0;
  for (int y = from_row; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int grey =
          (channel(pixel, image->red_mask) * 299 + channel(pixel, image->green_mask) * 587 +
           channel(pixel, image->blue_mask) * 114) /
          1000;
      if (grey > kNearlyBlack) ++lit;
    }
  }
  return static_cast<double>(lit) /
         (static_cast<double>(image->width) * (image->height - from_row));
}

bool input_closed() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, kLookEveryMs) <= 0) return false;
  char byte;
  return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT [BLACK_PPM]\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const auto width = static_cast<unsigned>(std::atoi(argv[3]));
  const auto height = static_cast<unsigned>(std::atoi(argv[4]));
  const char* darkest_file = argc > 5 ? argv[5] : nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || width == 0 || height == 0) return 1;
  const auto start = std::chrono::steady_clock::now();
  bool announced = false;
  double darkest = 2;
  do {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    const double share = lit_share(image);
    const double below = lit_share(image, kTopBand);
    if (darkest_file != nullptr && share < darkest) {
      save_ppm(darkest_file, image);
      darkest = share;
    }
    XDestroyImage(image);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (!announced) std::printf("watching\n");
    announced = true;
    std::printf("%lld %.4f %.4f\n", static_cast<long long>(ms), share, below);
    std::fflush(stdout);
  } while (!input_closed());
  XCloseDisplay(display);
  return 0;
}
