// The desktop facilities of the real platform beside the windows: screens and window geometry,
// the pointer (X11, a display connection per reader), the status item (Ayatana
// AppIndicator), global shortcuts and the keyboard hold (XCB, a connection and thread of their
// own), the opener (GIO) and termination signals (GLib), main-thread timers (GLib), the user
// folders (GLib), window outlines (X Shape through GDK) and page reloads (WebKit).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/end_requests.hpp"
#include "platform/global_shortcut.hpp"
#include "platform/graphics_renderer.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/keyboard_hold.hpp"
#include "platform/main_timers.hpp"
#include "platform/opener.hpp"
#include "platform/page_reload.hpp"
#include "platform/pointer.hpp"
#include "platform/screens.hpp"
#include "platform/status_item.hpp"
#include "platform/user_folders.hpp"
#include "platform/window_shape.hpp"

namespace tavro::platform {

// Each lives no longer than the platform it was made for.
std::shared_ptr<Screens> make_gtk_screens(GtkPlatform& platform);
std::shared_ptr<StatusItems> make_gtk_status_items(GtkPlatform& platform);
// The global shortcuts and the keyboard hold share one X connection: a shortcut's press takes
// the keyboard there at once. Made on the main thread.
struct X11KeyboardFacilities {
  std::shared_ptr<GlobalShortcuts> shortcuts;
  std::shared_ptr<KeyboardHold> hold;
};
X11KeyboardFacilities make_x11_keyboard(GtkPlatform& platform);
// Loads a window's page anew in a fresh page process (main thread).
std::shared_ptr<PageReload> make_gtk_page_reload(GtkPlatform& platform);
std::shared_ptr<Opener> make_gio_opener();
// Termination signals and the wait's bound through the GLib main loop (main thread).
std::shared_ptr<EndRequests> make_gtk_end_requests();
// Timers through the GLib main loop (main thread).
std::shared_ptr<MainTimers> make_gtk_main_timers();
// Runs work once on the main loop after delay, while the main loop runs (main thread).
void run_on_main_loop_after(std::chrono::milliseconds delay, std::function<void()> work);
// Made on the main thread (it takes the display's name from GTK); readers open on any thread.
std::shared_ptr<PointerSource> make_x11_pointer_source();
// The home and documents folders as GLib reads them (any thread).
std::shared_ptr<UserFolders> make_glib_user_folders();
// The bar's outline on a screen without a compositing manager (main thread).
std::shared_ptr<WindowShapes> make_gtk_window_shapes(GtkPlatform& platform);
// Asks EGL which driver draws WebGL for the web views (needs no display of GTK's own).
std::shared_ptr<RendererProbe> make_egl_renderer_probe();

}  // namespace tavro::platform
