// Stands in for another program on the desktop that holds something tavro-desktop wants:
//   tavro-x11-holder pointer                  holds the pointer grab
//   tavro-x11-holder key d Control Shift      holds that key combination on the root window
// Prints "held" once the X server granted it, then keeps it until standard input closes or the
// process is ended. Exit status 1 when the server refused.
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

bool refused = false;

int note_error(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

unsigned modifier_mask(std::string_view name) {
  if (name == "Control") return ControlMask;
  if (name == "Shift") return ShiftMask;
  if (name == "Alt") return Mod1Mask;
  if (name == "Super") return Mod4Mask;
  return 0;
}

bool hold_key(Display* display, int argc, char** argv) {
  const KeySym symbol = XStringToKeysym(argv[2]);
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (code == 0) return false;
  unsigned modifiers = 0;
  for (int i = 3; i < argc; ++i) modifiers |= modifier_mask(argv[i]);
  // With Caps Lock and Num Lock too, as a desktop's shortcut daemon holds a combination.
  for (unsigned locks : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                         static_cast<unsigned>(LockMask | Mod2Mask)}) {
    XGrabKey(display, code, modifiers | locks, DefaultRootWindow(display), True, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(display, False);
  return !refused;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what != "pointer" && !(what == "key" && argc > 2)) {
    std::fputs("usage: tavro-x11-holder pointer | key KEYSYM [MODIFIER...]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XSetErrorHandler(note_error);
  const bool held = what == "pointer" ? XGrabPointer(display, DefaultRootWindow(display), False,
                                                     ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                                     None, None, CurrentTime) == GrabSuccess
                                      : hold_key(display, argc, argv);
  if (!held) return 1;
  XSync(display, False);
  std::puts("held");
  std::fflush(stdout);
  char byte = 0;
  while (::read(0, &byte, 1) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}
