// Bringing the bar forward (status item, global shortcut, second launch, `activate_bar`),
// showing it quietly after the first introduction (`show_bar`), and expanding or collapsing it.
#pragma once

#include <chrono>
#include <cstdint>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/single_instance.hpp"
#include "tavro/common/result.hpp"

namespace tavro::windows {

inline constexpr const char* kBarActivatedEvent = "tavro:bar-activated";
inline constexpr const char* kBarExpandedEvent = "tavro:bar-expanded";

// How long a bar shown for an activation stays out of sight at most while its page has not said
// it drew the island: a page that never says so still gets its bar on the screen. A page that
// listens draws; on a busy two-core machine its first island took nearly 4 s, and a bar brought
// into sight before that shows an old or black frame. So the bound only rescues a page that hangs.
inline constexpr auto kBarDrawnWait = std::chrono::seconds(10);
// How long after the page's word the bar comes into sight: the page hears that its frame was
// drawn before this process may have painted it into the window, which would then show the frame
// before for a moment. Two or three frames, too short to see.
inline constexpr auto kBarDrawnSettle = std::chrono::milliseconds(50);

// How long an activation waits for a bar page that does not listen: then the page is loaded
// anew, and when that one does not listen within the same time either, the bar is shown as it
// is. A page listens within about 4 s of its load on a busy two-core machine.
inline constexpr auto kBarListenWait = std::chrono::seconds(8);

// Managed state, main thread only. The bar's page loads while the bar is hidden and hears
// nothing sent before it listens; an activation that comes earlier (the shortcut pressed in the
// first seconds of a start) waits here, and the bar is shown only once its page said it listens,
// so the activation is never lost. A page draws nothing while its window is hidden, and a window
// shown before its page drew is empty (black where no compositing manager blends it): so the bar
// is shown held out of sight (platform::WindowShapes) and comes into sight, with the keyboard,
// once its page said it drew the island for the activation, or after kBarDrawnWait.
struct BarPageState {
  bool listening = false;
  bool activation_waiting = false;
  // Shown for an activation and held out of sight until the page drew the island.
  bool awaiting_drawn = false;
  // The page said it drew; the bar comes into sight kBarDrawnSettle later.
  bool drawn_heard = false;
  // Counts the showings, so that the time bound of an earlier one leaves a later one alone.
  std::uint64_t showings = 0;
  // An activation waits for the page to listen, bounded by kBarListenWait; counted, so that a
  // bound that is over leaves a later wait alone.
  bool listen_wait_running = false;
  std::uint64_t listen_waits = 0;
  // The page was loaded anew for the waiting activation.
  bool reloaded = false;
};

// Hands the showing to the main thread (runs at once when already there) without waiting;
// failures inside it reach the bar page as `tavro:native-error`. From the activation on, what
// the student types is the bar's (platform::KeyboardHold): kept until the bar has the focus.
Status show_bar_window(app::App& app);
// Un-minimise, show (held out of sight), expand, then `tavro:bar-activated` true; the bar comes
// into sight and gets the keyboard once its page drew the island (`bar_page_drew`). While the
// bar's page does not listen yet, only noted, and carried out once it does.
void show_bar_on_main_thread(app::App& app);
// Main thread: the bar's page listens from now on; an activation that waited is carried out.
void bar_page_listening(app::App& app);
// Main thread: the bar's page drew the island it opened for an activation; the bar held out of
// sight for it comes into sight and gets the keyboard.
void bar_page_drew(app::App& app);
// Main thread: the bar's page is gone (loading anew, or its process ended). It listens no
// longer; an activation it had not drawn yet waits for the next page, with the bar hidden.
void bar_page_gone(app::App& app);
// Shows the bar collapsed, without the focus and without `tavro:bar-activated`: the student
// finds it at the top of the screen and opens it with the pointer. Main thread.
Status reveal_bar(app::App& app);
// Re-places the bar, sets the default region for the state and tells the page.
Status apply_bar_expanded(app::App& app, bool expanded);

// A later start of the program shows the bar, unless the login item started it.
void on_second_instance(app::App& app, const platform::SecondLaunch& launch);

app::CommandOutcome activate_bar(app::CommandCall& call);
// Command `show_bar`: no arguments; `reveal_bar`. The workspace asks for it when the
// introduction of a first start ends.
app::CommandOutcome show_bar(app::CommandCall& call);
app::CommandOutcome set_bar_expanded(app::CommandCall& call);
// Command `bar_ready`: no arguments, from the bar's page once it listens for the events that
// steer it; `bar_page_listening`.
app::CommandOutcome bar_ready(app::CommandCall& call);
// Command `bar_drawn`: no arguments, from the bar's page once a frame with the island it opened
// for an activation is drawn; `bar_page_drew`.
app::CommandOutcome bar_drawn(app::CommandCall& call);

}  // namespace tavro::windows
