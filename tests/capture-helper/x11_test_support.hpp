// A private Xvfb server per test suite, test windows of known content, and the helper program
// run as tavro-desktop runs it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tavro::capture_helper::x11_testing {

// Stdout and stderr in full, as the child wrote them. When the pipes or the spawn fail, nothing is
// read and status stays -1, the same as for a signal death.
struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

// Runs a program with extra or removed environment entries, collecting both streams.
inline ProgramRun run_program(const std::vector<std::string>& argv,
                              const std::vector<std::string>& set_env,
                              const std::vector<std::string>& unset_env = {}) {
  // The child's environment is ours minus each name in unset_env and each name a set_env entry
  // overrides, with the set_env entries appended, so an overridden name occurs once.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool drop = false;
    for (const auto& name : unset_env) drop = drop || entry.rfind(name + "=", 0) == 0;
    // The prefix is the entry up to and including '=', so "DISPLAY=:5" drops an inherited
    // "DISPLAY=:0". An entry with no '=' gives npos + 1 == 0 and an empty prefix, which matches
    // and drops every inherited entry.
    for (const auto& set : set_env)
      drop = drop || entry.rfind(set.substr(0, set.find('=') + 1), 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), set_env.begin(), set_env.end());
  std::vector<char*> argv_c;
  for (const auto& a : argv) argv_c.push_back(const_cast<char*>(a.c_str()));
  argv_c.push_back(nullptr);
  std::vector<char*> env_c;
  for (const auto& e : env) env_c.push_back(const_cast<char*>(e.c_str()));
  env_c.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  // With O_CLOEXEC the original pipe ends close at exec; the child keeps only the dup2 copies on 1
  // and 2, which do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv_c[0], &actions, nullptr, argv_c.data(), env_c.data());
  // The parent's write ends are closed right after; kept open, they would keep the read loop below
  // from ever seeing end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProgramRun run;
  if (spawned == 0) {
    // Both pipes are drained in one poll loop, so a child that fills one pipe while the other is
    // being read cannot stall. End of file or a read error retires a stream, and fd -1 makes poll
    // skip it.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
      ::poll(fds, 2, -1);
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[65536];
        const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          fds[i].fd = -1;
          --open_count;
        } else {
          (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    // Reaped only after both streams closed; a signal death maps to -1.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return run;
}

// An Xvfb of its own on the first free display number, gone with the object.
class XvfbServer {
 public:
  // -displayfd makes Xvfb take the first free display number and write it, ending in a newline, to
  // the given descriptor. If nothing arrives, display() stays empty.
  XvfbServer() {
    int ready[2];
    // A plain pipe, not close-on-exec, so Xvfb inherits ready[1] under the number passed as fd.
    if (::pipe(ready) != 0) return;
    const std::string fd = std::to_string(ready[1]);
    // -noreset: by default the server resets when its last client leaves, and a test that
    // connects in that moment is refused (as after the in-process picker closes its display).
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen",  "0",
                          "1280x800x24",   "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    std::string number;
    char c = 0;
    // One byte per read, each with up to 10 s to arrive, until the newline. End of file, an error
    // or a timeout stops the loop with the digits read so far; e.g. "3\n" gives ":3".
    pollfd wait_fd{ready[0], POLLIN, 0};
    while (::poll(&wait_fd, 1, 10'000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // Terminates and reaps the server. pid_ is still 0 if the pipe could not be made.
  ~XvfbServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// A mapped top-level window filled with one colour, with class and title as given.
class SolidWindow {
 public:
  // The window belongs to this object's own connection, so XCloseDisplay in the destructor
  // destroys it. Its background pixel is rgb and nothing draws on it. If the display cannot be
  // opened, display() is null and id() is None.
  SolidWindow(const std::string& display_name, int x, int y, unsigned width, unsigned height,
              unsigned long rgb, const char* res_class, const char* utf8_title, bool map = true)
      : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, rgb);
    if (res_class != nullptr) {
      XClassHint hint{const_cast<char*>("tavro-test"), const_cast<char*>(res_class)};
      XSetClassHint(display_, window_, &hint);
    }
    if (utf8_title != nullptr) {
      XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                      XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(utf8_title),
                      static_cast<int>(std::char_traits<char>::length(utf8_title)));
    }
    // What a window manager sets on managed windows; the picker looks for it.
    const long state[2] = {1, 0};
    // WM_STATE is both the property and its type; {1, 0} is NormalState with no icon window, per
    // ICCCM.
    const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
    XChangeProperty(display_, window_, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    if (map) {
      // Waiting for the first Expose means the window is viewable before the constructor returns.
      XSelectInput(display_, window_, ExposureMask);
      XMapWindow(display_, window_);
      XEvent event;
      do {
        XNextEvent(display_, &event);
      } while (event.type != Expose);
    }
    XSync(display_, False);
  }
  SolidWindow(const SolidWindow&) = delete;
  SolidWindow& operator=(const SolidWindow&) = delete;
  ~SolidWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  Window id() const { return window_; }
  Display* display() const { return display_; }

 private:
  Display* display_;
  Window window_ = None;
};

// Whether another client holds the pointer grab: polled by grabbing it ourselves, which fails
// with AlreadyGrabbed while someone else holds it. Gives `want` within the time, or not.
inline bool wait_for_pointer_grab(const std::string& display_name, bool want,
                                  std::chrono::milliseconds within) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const auto give_up = std::chrono::steady_clock::now() + within;
  bool held = false;
  for (;;) {
    // A probe grab with no events. On success it is released at once, so it never blocks the
    // client being watched.
    const int status = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    held = status == AlreadyGrabbed;
    if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    // There is at least one probe even with a zero limit, then one every 20 ms, so a 1 s limit
    // gives about 50 probes.
    if (held == want || std::chrono::steady_clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
  return held == want;
}

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes through the libpng simplified API; nullopt when the header or the image data cannot be
// read.
inline std::optional<DecodedPng> decode_png(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE follows the RGBA format set just above, at 4 bytes per pixel, so 1280x800 gives
  // 4096000 bytes.
  DecodedPng decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    return std::nullopt;
  }
  return decoded;
}

}  // namespace tavro::capture_helper::x11_testing
