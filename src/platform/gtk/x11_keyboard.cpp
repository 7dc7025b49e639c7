// Global shortcuts and the keyboard hold on an X connection of their own (XCB), read by a thread
// of their own. The press of a shortcut takes the whole keyboard on that thread at once, before
// the main thread, which may be busy in the first seconds of a start, hears of it: so no key
// typed after it reaches the window that had the keyboard. What is typed meanwhile is kept and
// handed to the window that the main thread names once the X focus is on it, as key events of
// its own in the order typed; keys that reach it by X after the grab ended wait until those are
// through. Outside X11 no shortcut can be grabbed and nothing is held.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/key_queue.hpp"
#include "platform/keyboard_hold.hpp"

// Last: Xlib's macros would break the declarations above; `Status` is ours below.
// clang-format off
#include <gdk/gdkx.h>
#undef Status
// clang-format on

namespace tavro::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Held longer than this, the keyboard is given back whatever the main thread does: a student
// must never be left without a keyboard. Far beyond the longest wait of an activation.
constexpr auto kHoldBound = std::chrono::seconds(40);
// How long a hand-over waits for the X focus to reach the window, and then for GTK to take the
// window as focused, before it hands the keys over all the same.
constexpr auto kFocusWait = std::chrono::milliseconds(1500);
constexpr auto kActiveWait = std::chrono::milliseconds(600);
// Caps Lock and Num Lock in every combination: a shortcut is grabbed with each.
constexpr std::uint16_t kLockCombinations[] = {0, 0x02, 0x10, 0x12};

NativeError shortcut_grab_error() {
  return native_error("SHORTCUT_UNAVAILABLE", "Der Shortcut ist bereits belegt.");
}

class X11Keyboard final : public GlobalShortcuts, public KeyboardHold {
 public:
  explicit X11Keyboard(GtkPlatform& platform) : platform_(platform) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    xcb_connection_t* connection = xcb_connect(gdk_display_get_name(display), nullptr);
    if (xcb_connection_has_error(connection) != 0 || pipe(wake_) != 0) {
      xcb_disconnect(connection);
      return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    reader_ = std::thread([this] { read_events(); });
    // Another keyboard layout may put the shortcut's key elsewhere: it is grabbed anew.
    keymap_ = gdk_keymap_get_for_display(display);
    keys_changed_ =
        g_signal_connect(keymap_, "keys-changed", G_CALLBACK(+[](GdkKeymap*, gpointer self) {
                           static_cast<X11Keyboard*>(self)->grab_anew();
                         }),
                         this);
  }

  ~X11Keyboard() override {
    *alive_ = false;
    if (connection_ == nullptr) return;
    g_signal_handler_disconnect(keymap_, keys_changed_);
    run_on_reader([this] { stopping_ = true; });
    reader_.join();
    xcb_disconnect(connection_);
    close(wake_[0]);
    close(wake_[1]);
  }
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  // --- GlobalShortcuts ---

  Status grab(const std::string& accelerator, std::function<void()> on_press) override {
    if (connection_ == nullptr || grabs_.count(accelerator) > 0) return shortcut_grab_error();
    auto key = shortcut_key(accelerator);
    if (!key || !grab_key(*key)) return shortcut_grab_error();
    grabs_[accelerator] = Grab{*key, std::move(on_press)};
    tell_shortcuts();
    return Ok{};
  }

  Status release(const std::string& accelerator) override {
    auto it = grabs_.find(accelerator);
    if (it == grabs_.end()) return shortcut_grab_error();
    const ShortcutKey key = it->second.key;
    grabs_.erase(it);
    // Another accelerator may name the same combination (two spellings of one).
    bool still_grabbed = false;
    for (const auto& [other, grab] : grabs_) still_grabbed = still_grabbed || grab.key == key;
    if (!still_grabbed) ungrab_key(key);
    tell_shortcuts();
    return Ok{};
  }

  bool can_type(const std::string& accelerator) const override {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    GdkDisplay* display = gdk_display_get_default();
    if (keyval == 0 || display == nullptr) return false;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                           &count)) {
      return false;
    }
    // The grab is on the key code with exactly these modifiers: the key must give this symbol
    // on its first level, or on the second when Shift is part of the combination.
    const bool shifted = (modifiers & GDK_SHIFT_MASK) != 0;
    bool reachable = false;
    for (gint i = 0; i < count; ++i) {
      reachable = reachable || keys[i].level == 0 || (shifted && keys[i].level == 1);
    }
    g_free(keys);
    return reachable;
  }

  // --- KeyboardHold ---

  bool take() override {
    if (connection_ == nullptr) return false;
    {
      std::lock_guard lock(mutex_);
      if (queue_.holding()) return true;
      // Before the grab, so that the reader keeps the first key that the grab sends it.
      queue_.hold(Clock::now());
    }
    // A menu of the status item may still hold the keyboard for a moment after its choice.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (grab_keyboard(XCB_CURRENT_TIME)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex_);
    (void)queue_.release();
    return false;
  }

  bool held() const override {
    std::lock_guard lock(mutex_);
    return queue_.holding();
  }

  void hand_over(const std::string& label) override {
    auto* entry = platform_.internals().find(label);
    if (entry == nullptr || connection_ == nullptr) return let_go();
    if (!held()) return;
    watch_keys(*entry);
    entry_held_back_[entry->window] = true;
    GdkWindow* window = gtk_widget_get_window(entry->window);
    const xcb_window_t target =
        window != nullptr && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
    run_on_reader([this, target, widget = entry->window, alive = alive_] {
      wait_for_focus(target);
      auto kept = ungrab_and_drain();
      platform_.post([this, widget, alive, kept = std::move(kept)]() mutable {
        if (*alive) deliver_when_active(widget, std::move(kept));
      });
    });
  }

  void let_go() override {
    if (connection_ == nullptr || !held()) return;
    run_on_reader([this] { (void)ungrab_and_drain(); });
  }

 private:
  struct Grab {
    ShortcutKey key;
    std::function<void()> on_press;
  };

  // The key code and X modifiers of an accelerator in GTK's form; none when the keyboard has
  // no key for it.
  static std::optional<ShortcutKey> shortcut_key(const std::string& accelerator) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    GdkDisplay* display = gdk_display_get_default();
    if (keyval == 0 || display == nullptr) return std::nullopt;
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) || count == 0) {
      return std::nullopt;
    }
    const guint keycode = keys[0].keycode;
    g_free(keys);
    // Super, Hyper and Meta become the real modifiers they sit on.
    gdk_keymap_map_virtual_modifiers(keymap, &modifiers);
    if (keycode > 255) return std::nullopt;
    return ShortcutKey{static_cast<std::uint8_t>(keycode),
                       static_cast<std::uint16_t>(modifiers & kModifierBits)};
  }

  void ungrab_key(const ShortcutKey& key) {
    for (auto locks : kLockCombinations) {
      xcb_ungrab_key(connection_, key.keycode, root_,
                     static_cast<std::uint16_t>(key.modifiers | locks));
    }
    xcb_flush(connection_);
  }

  // Main thread: each shortcut on the key that gives its symbol now. A combination the new
  // layout cannot grab keeps its old key.
  void grab_anew() {
    for (auto& [accelerator, grab] : grabs_) {
      auto key = shortcut_key(accelerator);
      if (!key || *key == grab.key) continue;
      ungrab_key(grab.key);
      if (grab_key(*key)) {
        grab.key = *key;
      } else {
        (void)grab_key(grab.key);
      }
    }
    tell_shortcuts();
  }

  // The combination with Caps Lock and Num Lock in every state; all or none.
  bool grab_key(const ShortcutKey& key) {
    std::vector<xcb_void_cookie_t> cookies;
    for (auto locks : kLockCombinations) {
      cookies.push_back(xcb_grab_key_checked(
          connection_, 0, root_, static_cast<std::uint16_t>(key.modifiers | locks), key.keycode,
          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool granted = true;
    for (auto cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        granted = false;
        std::free(error);
      }
    }
    if (!granted) ungrab_key(key);
    return granted;
  }

  void tell_shortcuts() {
    std::vector<ShortcutKey> keys;
    for (const auto& [accelerator, grab] : grabs_) keys.push_back(grab.key);
    std::lock_guard lock(mutex_);
    queue_.set_shortcuts(std::move(keys));
  }

  // Any thread: the whole keyboard to this connection, reported on the root window.
  bool grab_keyboard(xcb_timestamp_t time) {
    auto cookie =
        xcb_grab_keyboard(connection_, 0, root_, time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
    const bool granted = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return granted;
  }

  // --- the reader thread ---

  void run_on_reader(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(std::move(work));
    }
    const char byte = 1;
    (void)!write(wake_[1], &byte, 1);
  }

  void read_events() {
    pollfd waits[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stopping_) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        take_event(event);
        std::free(event);
      }
      if (xcb_connection_has_error(connection_) != 0) return;
      std::deque<std::function<void()>> commands;
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
      }
      for (auto& command : commands) command();
      if (stopping_) return;
      bool overdue = false;
      {
        std::lock_guard lock(mutex_);
        overdue = queue_.held_longer_than(kHoldBound, Clock::now());
      }
      if (overdue) {
        std::fprintf(stderr, "tavro: the keyboard was held too long; it is given back\n");
        (void)ungrab_and_drain();
      }
      if (poll(waits, 2, 1000) > 0 && (waits[1].revents & POLLIN) != 0) {
        char bytes[64];
        (void)!read(wake_[0], bytes, sizeof bytes);
      }
    }
  }

  void take_event(xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const KeyStroke stroke{type == XCB_KEY_PRESS, key->detail, key->state, key->time};
    bool take_now = false;
    {
      std::lock_guard lock(mutex_);
      if (queue_.see(stroke) != KeyQueue::Seen::kShortcut) return;
      if (!queue_.holding()) {
        queue_.hold(Clock::now());
        take_now = true;
      }
    }
    // The shortcut's own grab ends when its key is let go: taken over by a grab of the whole
    // keyboard now, nothing typed after the press reaches another window.
    if (take_now && !grab_keyboard(key->time)) {
      std::lock_guard lock(mutex_);
      (void)queue_.release();
    }
    const ShortcutKey pressed{stroke.keycode,
                              static_cast<std::uint16_t>(stroke.state & kModifierBits)};
    platform_.post([this, pressed, alive = alive_] {
      if (*alive) run_shortcut(pressed);
    });
  }

  // Reader thread: waits, bounded, until the X focus is on `target` or inside it.
  void wait_for_focus(xcb_window_t target) {
    if (target == 0) return;
    const auto deadline = Clock::now() + kFocusWait;
    while (Clock::now() < deadline) {
      auto* reply =
          xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
      const xcb_window_t focus = reply != nullptr ? reply->focus : 0;
      std::free(reply);
      if (focus == target || is_inside(focus, target)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  bool is_inside(xcb_window_t window, xcb_window_t target) {
    for (int depth = 0; window != 0 && window != root_ && depth < 8; ++depth) {
      if (window == target) return true;
      auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
      window = tree != nullptr ? tree->parent : 0;
      std::free(tree);
    }
    return false;
  }

  // Reader thread: ends the grab and takes every key that came before its end.
  std::vector<KeyStroke> ungrab_and_drain() {
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    // The reply comes after every event the server sent before it ended the grab.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
      take_event(event);
      std::free(event);
    }
    std::lock_guard lock(mutex_);
    return queue_.release();
  }

  // --- main thread ---

  void run_shortcut(const ShortcutKey& pressed) {
    std::vector<std::function<void()>> handlers;
    for (const auto& [accelerator, grab] : grabs_) {
      if (grab.key.keycode == pressed.keycode &&
          (grab.key.modifiers & ~kLockModifiers) == (pressed.modifiers & ~kLockModifiers)) {
        handlers.push_back(grab.on_press);
      }
    }
    for (auto& handler : handlers) {
      if (handler) handler();
    }
  }

  // Keys that X gives the window while what was kept has not been handed to it yet wait.
  void watch_keys(gtk::WindowEntry& entry) {
    if (watched_.count(entry.window) > 0) return;
    watched_[entry.window] = {};
    auto on_key = +[](GtkWidget* widget, GdkEventKey* event, gpointer self) -> gboolean {
      return static_cast<X11Keyboard*>(self)->keep_back(widget, reinterpret_cast<GdkEvent*>(event));
    };
    g_signal_connect(entry.window, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(entry.window, "key-release-event", G_CALLBACK(on_key), this);
  }

  gboolean keep_back(GtkWidget* widget, GdkEvent* event) {
    if (replaying_ || !entry_held_back_[widget]) return FALSE;
    watched_[widget].push_back(gdk_event_copy(event));
    return TRUE;
  }

  // Hands the keys once GTK takes the window as focused (it does so only once the grab ended),
  // so that its page takes them as typed into the focused field.
  void deliver_when_active(GtkWidget* widget, std::vector<KeyStroke> kept) {
    auto shared = std::make_shared<std::vector<KeyStroke>>(std::move(kept));
    auto done = std::make_shared<bool>(false);
    auto deliver = [this, widget, shared, done, alive = alive_] {
      if (!*alive || std::exchange(*done, true)) return;
      hand_keys(widget, *shared);
    };
    if (gtk_window_is_active(GTK_WINDOW(widget))) return deliver();
    struct Waiter {
      std::function<void()> deliver;
    };
    auto* waiter = new Waiter{deliver};  // freed with the signal handler below
    const gulong handler = g_signal_connect_data(
        widget, "notify::is-active", G_CALLBACK(+[](GtkWidget* window, GParamSpec*, gpointer data) {
          if (gtk_window_is_active(GTK_WINDOW(window))) static_cast<Waiter*>(data)->deliver();
        }),
        waiter, +[](gpointer data, GClosure*) { delete static_cast<Waiter*>(data); },
        static_cast<GConnectFlags>(0));
    run_on_main_loop_after(kActiveWait, [deliver, widget, handler] {
      deliver();
      g_signal_handler_disconnect(widget, handler);
    });
  }

  void hand_keys(GtkWidget* widget, const std::vector<KeyStroke>& kept) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    replaying_ = true;
    for (const KeyStroke& stroke : kept) {
      if (window == nullptr) break;
      GdkEvent* event = gdk_event_new(stroke.press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
      auto& key = event->key;
      key.window = GDK_WINDOW(g_object_ref(window));
      key.send_event = FALSE;
      key.time = stroke.time;
      key.hardware_keycode = stroke.keycode;
      // The X state carries the keyboard group in bits 13 and 14.
      key.group = static_cast<guint8>((stroke.state >> 13) & 3);
      key.state = static_cast<guint>(stroke.state & ~(3u << 13));
      guint keyval = 0;
      gdk_keymap_translate_keyboard_state(keymap, stroke.keycode,
                                          static_cast<GdkModifierType>(key.state), key.group,
                                          &keyval, nullptr, nullptr, nullptr);
      key.keyval = keyval;
      key.is_modifier = gdk_x11_keymap_key_is_modifier(keymap, stroke.keycode) ? 1 : 0;
      gchar text[8] = {};
      const gunichar character = gdk_keyval_to_unicode(keyval);
      if (character != 0 && !g_unichar_iscntrl(character)) g_unichar_to_utf8(character, text);
      key.string = g_strdup(text);
      key.length = static_cast<gint>(std::strlen(text));
      if (keyboard != nullptr) gdk_event_set_device(event, keyboard);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    // Then what X gave the window meanwhile, in its order.
    auto later = std::exchange(watched_[widget], {});
    for (GdkEvent* event : later) {
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    replaying_ = false;
    entry_held_back_[widget] = false;
  }

  GtkPlatform& platform_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  GdkKeymap* keymap_ = nullptr;
  gulong keys_changed_ = 0;
  int wake_[2] = {-1, -1};
  std::thread reader_;
  bool stopping_ = false;  // reader thread only

  mutable std::mutex mutex_;
  KeyQueue queue_;                              // under mutex_
  std::deque<std::function<void()>> commands_;  // under mutex_

  // Main thread only.
  std::map<std::string, Grab> grabs_;
  std::map<GtkWidget*, std::vector<GdkEvent*>> watched_;
  std::map<GtkWidget*, bool> entry_held_back_;
  bool replaying_ = false;
};

}  // namespace

X11KeyboardFacilities make_x11_keyboard(GtkPlatform& platform) {
  auto keyboard = std::make_shared<X11Keyboard>(platform);
  return {std::shared_ptr<GlobalShortcuts>(keyboard, keyboard.get()),
          std::shared_ptr<KeyboardHold>(keyboard, keyboard.get())};
}

}  // namespace tavro::platform
