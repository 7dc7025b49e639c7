/*
 * Reads the desktop's window list and the global pointer over a private Xlib connection, and
 * X11Desktop's mutex_ serialises all of its calls. Connection interns the EWMH atoms once and
 * turns each window into a RawWindow. list_system_windows reads the whole list afresh on every
 * call. resting_system_windows reads through a WindowListCache, drains the queued X events into
 * its notices first, and lets the cache re-read only stale windows. In both cases
 * select_system_windows does the filtering. A process-wide Xlib error handler silences errors on
 * this program's own displays and passes all others on to the handler that was there before.
 */
#include "platform/x11/x11_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/window_list_cache.hpp"
#include "platform/window_list_filter.hpp"

namespace tavro::platform {

namespace {

// Windows vanish between the list and the query; those errors are expected on our own
// connections and ignored. Xlib's handler is one per process, so errors of other connections
// (GDK's) go on to the handler that was there before.
std::mutex handler_mutex;
// These are the displays whose errors are dropped; handler_mutex guards the list, since Xlib may
// call the handler from any thread that uses a display.
std::vector<Display*> own_displays;
// Every call for a display not in own_displays is forwarded to this handler.
XErrorHandler previous_handler = nullptr;

// The lock is released before the previous handler runs, so that handler never runs while
// handler_mutex is held. With no previous handler, the error is dropped.
int ignore_own_errors(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(handler_mutex);
    if (std::find(own_displays.begin(), own_displays.end(), display) != own_displays.end()) {
      return 0;
    }
    previous = previous_handler;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

void adopt_display(Display* display) {
  std::lock_guard lock(handler_mutex);
  own_displays.push_back(display);
  const XErrorHandler replaced = XSetErrorHandler(ignore_own_errors);
  // A second adopt would get ignore_own_errors back from XSetErrorHandler. Recording it as
  // previous_handler would make a foreign error call this function again and again without end.
  if (replaced != ignore_own_errors) previous_handler = replaced;
}

// After this call, errors on the display go to the previous handler. The destructor of Connection
// therefore calls it only after XCloseDisplay.
void release_display(Display* display) {
  std::lock_guard lock(handler_mutex);
  own_displays.erase(std::remove(own_displays.begin(), own_displays.end(), display),
                     own_displays.end());
}

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};

// Owns the buffer that XGetWindowProperty returns and frees it with XFree. values() reads that
// buffer as T items.
template <class T>
struct Property {
  std::unique_ptr<unsigned char, XFreeDeleter> data;
  unsigned long items = 0;
  const T* values() const { return reinterpret_cast<const T*>(data.get()); }
};

// Format-32 items of one type; Xlib hands them out as longs.
std::optional<Property<unsigned long>> long_property(Display* display, Window window, Atom name,
                                                     Atom type, long max_items) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // It reads at most max_items 32-bit items from offset 0 without deleting the property. The type
  // argument asks the server for that type only.
  const int status = XGetWindowProperty(display, window, name, 0, max_items, False, type, &actual,
                                        &format, &items, &after, &data);
  // The buffer is owned before the checks, so it is freed even when the type or format does not
  // match.
  Property<unsigned long> property{std::unique_ptr<unsigned char, XFreeDeleter>(data), items};
  // A missing property leaves actual at None, so it fails here just like a property of the wrong
  // type.
  if (status != Success || actual != type || format != 32) return std::nullopt;
  return property;
}

// This is the first CARDINAL of a property; an empty property gives nullopt. The value is cut down
// to 32 bits.
std::optional<std::uint32_t> cardinal(Display* display, Window window, Atom name) {
  auto property = long_property(display, window, name, XA_CARDINAL, 1);
  if (!property || property->items < 1) return std::nullopt;
  return static_cast<std::uint32_t>(property->values()[0]);
}

}  // namespace

// Holds the display and everything fixed per connection: the interned atoms, the Escape keycode
// and whether XRes client IDs can be used.
struct X11Desktop::Connection {
  explicit Connection(Display* d) : display(d) {
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    client_list_stacking = atom("_NET_CLIENT_LIST_STACKING");
    current_desktop = atom("_NET_CURRENT_DESKTOP");
    wm_desktop = atom("_NET_WM_DESKTOP");
    wm_state = atom("_NET_WM_STATE");
    wm_state_hidden = atom("_NET_WM_STATE_HIDDEN");
    wm_window_type = atom("_NET_WM_WINDOW_TYPE");
    type_normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    type_dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    wm_pid = atom("_NET_WM_PID");
    escape = XKeysymToKeycode(d, XK_Escape);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    // XResQueryClientIds needs XRes 1.2 or later; with an older server, owner_pid falls back to
    // _NET_WM_PID.
    xres = XResQueryExtension(d, &event_base, &error_base) && XResQueryVersion(d, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 2));
  }
  // XCloseDisplay runs while the display is still adopted, so errors it raises are also dropped.
  ~Connection() {
    XCloseDisplay(display);
    release_display(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The server's client ID wins over the window's own _NET_WM_PID. When XRes gives no positive
  // PID, the property is used, but only in the range 1 to INT32_MAX.
  std::optional<std::int32_t> owner_pid(Window window) const {
    if (xres) {
      XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
      long count = 0;
      XResClientIdValue* values = nullptr;
      std::optional<std::int32_t> pid;
      if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count && !pid; ++i) {
          const pid_t found = XResGetClientPid(&values[i]);
          if (found > 0) pid = static_cast<std::int32_t>(found);
        }
      }
      // The values are freed whether or not a PID was found, and even when the query failed.
      if (values != nullptr) XResClientIdsDestroy(count, values);
      if (pid) return pid;
    }
    if (auto pid = cardinal(display, window, wm_pid); pid && *pid >= 1 && *pid <= 0x7fffffff) {
      return static_cast<std::int32_t>(*pid);
    }
    return std::nullopt;
  }

  WindowKind kind(Window window) const {
    auto types = long_property(display, window, wm_window_type, XA_ATOM, 16);
    // Only the first listed type decides the kind. A window without the property, or with an empty
    // one, counts as normal.
    if (!types || types->items == 0) return WindowKind::kNormal;  // untyped: normal
    const Atom first = static_cast<Atom>(types->values()[0]);
    if (first == type_normal) return WindowKind::kNormal;
    if (first == type_dialog) return WindowKind::kDialog;
    return WindowKind::kOther;
  }

  bool hidden(Window window) const {
    auto states = long_property(display, window, wm_state, XA_ATOM, 64);
    if (!states) return false;
    for (unsigned long i = 0; i < states->items; ++i) {
      if (static_cast<Atom>(states->values()[i]) == wm_state_hidden) return true;
    }
    return false;
  }

  RawWindow read_window(Window window, bool managed) const {
    RawWindow entry;
    entry.id = static_cast<std::uint32_t>(window);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return entry;  // gone
    // Override-redirect windows count as not viewable, just like unmapped ones. A window that
    // vanished keeps the defaults, including viewable false, so the filter drops it.
    entry.viewable = attributes.map_state == IsViewable && !attributes.override_redirect;
    if (!entry.viewable) return entry;
    // _NET_WM_STATE is consulted only when a window manager keeps the list.
    entry.hidden = managed && hidden(window);
    entry.desktop = cardinal(display, window, wm_desktop);
    entry.kind = kind(window);
    entry.pid = owner_pid(window);
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &root_x, &root_y,
                              &child) == 0) {
      entry.viewable = false;
      return entry;
    }
    entry.x = root_x;
    entry.y = root_y;
    entry.width = attributes.width;
    entry.height = attributes.height;
    return entry;
  }

  // Front to back: the window manager's stacking list, else the root's children (no EWMH
  // window manager runs), both given bottom to top by the system.
  std::vector<Window> stacking(bool& managed) const {
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    // Up to 4096 ids are read. When the property is missing or of another type, the root's direct
    // children are used instead.
    if (auto list = long_property(display, root, client_list_stacking, XA_WINDOW, 4096)) {
      managed = true;
      for (unsigned long i = 0; i < list->items; ++i) windows.push_back(list->values()[i]);
    } else {
      managed = false;
      Window root_out = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, root, &root_out, &parent, &children, &count) != 0) {
        windows.assign(children, children + count);
      }
      if (children != nullptr) XFree(children);
    }
    // The server gives bottom-to-top order; the reverse puts the frontmost window first.
    std::reverse(windows.begin(), windows.end());
    return windows;
  }

  Display* display;
  Atom client_list_stacking;
  Atom current_desktop;
  Atom wm_desktop;
  Atom wm_state;
  Atom wm_state_hidden;
  Atom wm_window_type;
  Atom type_normal;
  Atom type_dialog;
  Atom wm_pid;
  KeyCode escape;
  bool xres = false;
};

namespace {

// The cache's reads over the watching connection.
class ConnectionReads final : public WindowReads {
 public:
  explicit ConnectionReads(X11Desktop::Connection& c) : c_(c) {}
  std::vector<std::uint32_t> stacking(bool& managed) override {
    const auto windows = c_.stacking(managed);
    // Each Window id is narrowed to uint32 here, the same way read_window narrows entry.id.
    return {windows.begin(), windows.end()};
  }
  std::optional<std::uint32_t> current_desktop() override {
    return cardinal(c_.display, DefaultRootWindow(c_.display), c_.current_desktop);
  }
  RawWindow window(std::uint32_t id, bool managed) override { return c_.read_window(id, managed); }
  void watch(std::uint32_t id) override {
    // Moves (the window manager's synthetic notices included), mapping, and the properties
    // that decide whether the window is listed.
    XSelectInput(c_.display, id, StructureNotifyMask | PropertyChangeMask);
  }

 private:
  X11Desktop::Connection& c_;
};

// The window a structure notice is about (not the window it was reported to).
Window changed_window(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify:
      return event.xconfigure.window;
    case MapNotify:
      return event.xmap.window;
    case UnmapNotify:
      return event.xunmap.window;
    case DestroyNotify:
      return event.xdestroywindow.window;
    case ReparentNotify:
      return event.xreparent.window;
    case CreateNotify:
      return event.xcreatewindow.window;
    case GravityNotify:
      return event.xgravity.window;
    case CirculateNotify:
      return event.xcirculate.window;
    default:
      return None;
  }
}

// Turns one queued event into cache notices. On the root, only the stacking and current-desktop
// properties count. On other windows, only the four properties that read_window uses mark the
// window stale.
void note_event(const X11Desktop::Connection& c, const XEvent& event, WindowListCache& cache) {
  const Window root = DefaultRootWindow(c.display);
  if (event.type == PropertyNotify) {
    const Atom name = event.xproperty.atom;
    if (event.xproperty.window == root) {
      if (name == c.client_list_stacking) cache.stacking_changed();
      if (name == c.current_desktop) cache.desktop_changed();
      return;
    }
    if (name == c.wm_state || name == c.wm_desktop || name == c.wm_window_type ||
        name == c.wm_pid) {
      cache.window_changed(static_cast<std::uint32_t>(event.xproperty.window));
    }
    return;
  }
  const Window window = changed_window(event);
  if (window == None) return;
  // Without a window manager the list is the root's children in stacking order, which any
  // of these notices about a child may change.
  if (event.xany.window == root) cache.stacking_changed();
  // A window made or destroyed changes only the list, which tells of it as above.
  if (event.type == CreateNotify || event.type == DestroyNotify) return;
  // For a configure, map, unmap, reparent, gravity or circulate event, only the named window is
  // read again.
  cache.window_changed(static_cast<std::uint32_t>(window));
}

}  // namespace

int desktop_scale_from_environment() {
  const char* text = std::getenv("GDK_SCALE");
  if (text == nullptr) return 1;
  const std::string_view view(text);
  int scale = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), scale);
  // The input "2x", "0", "17" or an empty string gives 1, because from_chars must use every
  // character and the value must be 1 to 16.
  if (error != std::errc() || end != view.data() + view.size() || scale < 1 || scale > 16) {
    return 1;
  }
  return scale;
}

std::unique_ptr<X11Desktop> X11Desktop::open(int scale) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  // The display is adopted before Connection is built, so errors while interning atoms or querying
  // XRes are already dropped.
  adopt_display(display);
  return std::unique_ptr<X11Desktop>(
      new X11Desktop(std::make_unique<Connection>(display), std::max(scale, 1)));
}

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection, int scale)
    : connection_(std::move(connection)), scale_(scale) {}

X11Desktop::~X11Desktop() = default;

// Every call queries the stacking list, the current desktop and each of the first 512 windows
// again. No events are selected, so nothing builds up in the queue.
std::optional<std::vector<SystemWindow>> X11Desktop::list_system_windows() {
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  Display* d = c.display;
  bool managed = false;
  const std::vector<Window> order = c.stacking(managed);
  const auto current = cardinal(d, DefaultRootWindow(d), c.current_desktop);

  std::vector<RawWindow> raw;
  const std::size_t examined = std::min(order.size(), kMaxExaminedWindows);
  raw.reserve(examined);
  // Windows past the limit are never read, because select_system_windows would ignore them anyway.
  for (std::size_t i = 0; i < examined; ++i) raw.push_back(c.read_window(order[i], managed));
  return select_system_windows(raw, static_cast<std::int32_t>(::getpid()), current, scale_);
}

std::optional<std::vector<SystemWindow>> X11Desktop::resting_system_windows() {
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  Display* d = c.display;
  if (!resting_) {
    // Notices start with the first call, so a connection only ever asked afresh (the capture
    // commands') never queues events nobody reads.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask | PropertyChangeMask);
    resting_ = std::make_unique<WindowListCache>();
  }
  // XPending does not block. Every notice already queued is applied before refresh, so the cache
  // re-reads whatever changed since the last call.
  while (XPending(d) > 0) {
    XEvent event{};
    XNextEvent(d, &event);
    note_event(c, event, *resting_);
  }
  ConnectionReads reads(c);
  const std::vector<RawWindow> raw = resting_->refresh(reads);
  return select_system_windows(raw, static_cast<std::int32_t>(::getpid()),
                               resting_->current_desktop(), scale_);
}

std::optional<PointerSample> X11Desktop::sample() { return read_pointer(true); }

std::optional<PointerSample> X11Desktop::sample_without_keys() { return read_pointer(false); }

std::optional<PointerSample> X11Desktop::read_pointer(bool with_keys) {
  std::lock_guard lock(mutex_);
  Display* d = connection_->display;
  Window root = None;
  Window child = None;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned mask = 0;
  if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &root_x, &root_y, &window_x, &window_y,
                    &mask) == 0) {
    // XQueryPointer returns 0 when the pointer is on another screen.
    return std::nullopt;  // the pointer is on another screen
  }
  bool escape_down = false;
  if (with_keys) {
    char keys[32] = {};
    XQueryKeymap(d, keys);
    const KeyCode escape = connection_->escape;
    // A keycode's bit lies at byte code/8, bit code%8; keycode 9, for example, is byte 1, bit 1. A
    // keycode of 0 means no key was found for the Escape keysym, so Escape never counts as down.
    escape_down = escape != 0 && (keys[escape / 8] & (1 << (escape % 8))) != 0;
  }
  // Root pixels are divided by the scale without rounding: at scale 2, x 1001 gives 500.5.
  return PointerSample{(mask & Button1Mask) != 0, escape_down, static_cast<double>(root_x) / scale_,
                       static_cast<double>(root_y) / scale_};
}

}  // namespace tavro::platform
