// Bringing the bar forward: the status-item menu, the shortcut, a second launch and the page
// commands, over the whole setup hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/startup/setup_app.hpp"
#include "platform/fake/fake_dialogs.hpp"
#include "platform/fake/fake_keyboard_hold.hpp"
#include "platform/fake/fake_page_reload.hpp"
#include "platform/fake/fake_window_shapes.hpp"
#include "tavro/common/language.hpp"
#include "windows/background_threads.hpp"
#include "windows/bar_activation.hpp"
#include "windows/quit_plan.hpp"
#include "windows/tray_menu.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using platform::EmittedEvent;

struct SetUpApp {
  // `page_listening`: the bar's page has loaded and said so, as it has long before a student
  // reaches for the bar.
  explicit SetUpApp(bool page_listening = true) : desktop(fake) {
    reset_notch_for_test();
    desktop.register_in(app);
    desktop.screens->set_monitors({testing::monitor(1280, 1024, 1)});
    app.manage(std::make_shared<app::NativeState>());
    app.manage(std::make_shared<platform::FakeDialogs>());
    fake.post([this] { app::setup_app(app); });
    fake.pump();
    if (page_listening) on_main([this] { bar_page_listening(app); });
  }
  ~SetUpApp() {
    if (auto* threads = app.state<BackgroundThreads>()) threads->stop_and_join();
  }
  // Menu choices and key presses arrive on the main thread.
  void on_main(std::function<void()> work) {
    fake.post(std::move(work));
    fake.pump();
  }
  std::vector<EmittedEvent> bar_events() {
    fake.pump();
    return fake.events("bar");
  }

  app::testing::ManualRuntime runtime;
  platform::FakePlatform fake;
  app::App app{fake, runtime};
  platform::FakeDesktop desktop;
};

bool has(const std::vector<EmittedEvent>& events, const EmittedEvent& wanted) {
  return std::find(events.begin(), events.end(), wanted) != events.end();
}

// The hover thread may emit to the bar at any moment, so tests look for the
// newest event of the name they care about rather than the newest overall.
std::optional<EmittedEvent> last_named(const std::vector<EmittedEvent>& events,
                                       std::string_view name) {
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->event == name) return *it;
  return std::nullopt;
}

TEST(StatusItem, ThreeEntriesThatShowTheBarOpenTheWorkspaceAndQuit) {
  SetUpApp s;
  const auto options = s.desktop.status_items->options();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->id, "tavro-tray");
  EXPECT_EQ(options->tooltip, "Tavro");
  EXPECT_EQ(options->icon_width, 32u);
  ASSERT_EQ(options->entries.size(), 3u);
  EXPECT_EQ(options->entries[0].id, "bar");
  EXPECT_EQ(options->entries[1].id, "workspace");
  EXPECT_EQ(options->entries[2].id, "quit");
  EXPECT_NE(s.app.state<TrayMenuItems>(), nullptr);

  (void)s.fake.hide_window("workspace");
  s.fake.clear_events();
  s.on_main([&] { s.desktop.status_items->choose("workspace"); });
  EXPECT_TRUE(s.fake.window("workspace")->visible);
  EXPECT_TRUE(s.fake.events("workspace").empty());

  s.on_main([&] { s.desktop.status_items->choose("bar"); });
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_TRUE(s.fake.window("bar")->focused);
  const auto events = s.bar_events();
  EXPECT_TRUE(has(events, {"tavro:bar-expanded", "true"}));
  EXPECT_EQ(events.back(), (EmittedEvent{"tavro:bar-activated", "true"}));
  EXPECT_EQ((**s.app.state<WidgetState>()->regions.lock()), (HitRegions{{2, 0, 316, 216}}));

  s.on_main([&] { s.desktop.status_items->choose("something else"); });
  EXPECT_FALSE(s.fake.exit_status());
  // "quit" asks the pages to write what they hold first; without their word the bound ends it.
  s.on_main([&] { s.desktop.status_items->choose("quit"); });
  EXPECT_FALSE(s.fake.exit_status());
  EXPECT_TRUE(has(s.bar_events(), {"tavro:flush-workspace", "null"}));
  s.desktop.end_requests->advance(kQuitSaveBound);
  EXPECT_EQ(s.fake.exit_status(), 0);
}

TEST(GlobalShortcut, DefaultIsRegisteredAndAPressShowsTheBar) {
  SetUpApp s;
  // The hover thread's own reports (a slow first poll may land after the press) are not what
  // this test is about.
  if (auto* threads = s.app.state<BackgroundThreads>()) threads->stop_and_join();
  s.fake.pump();
  EXPECT_EQ(s.desktop.shortcuts->grabbed(), (std::set<std::string>{"<Control><Shift>d"}));
  EXPECT_FALSE(s.fake.window("bar")->visible);
  bool pressed = false;
  s.on_main([&] { pressed = s.desktop.shortcuts->press("<Control><Shift>d"); });
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_EQ(last_named(s.bar_events(), "tavro:bar-activated"),
            (EmittedEvent{"tavro:bar-activated", "true"}));
}

// The bar's page loads while the bar is hidden and hears nothing sent before it listens. The
// shortcut, the menu or a second start in the first seconds of a start waits for the page: the
// bar is shown, focused and activated once, when the page says it listens, and not before.
TEST(GlobalShortcut, AnActivationBeforeTheBarPageListensWaitsForIt) {
  SetUpApp s(false);
  if (auto* threads = s.app.state<BackgroundThreads>()) threads->stop_and_join();
  s.fake.set_command_sink(app::make_command_sink(s.app, app::testing::test_context()));
  s.fake.pump();
  s.fake.clear_events();
  s.on_main([&] { ASSERT_TRUE(s.desktop.shortcuts->press("<Control><Shift>d")); });
  s.on_main([&] { s.desktop.status_items->choose("bar"); });
  on_second_instance(s.app, {{"/usr/bin/tavro-desktop"}, "/"});
  s.fake.pump();
  EXPECT_FALSE(s.fake.window("bar")->visible);
  EXPECT_FALSE(s.fake.window("bar")->focused);
  EXPECT_TRUE(s.fake.window("workspace")->focused);
  EXPECT_FALSE(last_named(s.bar_events(), "tavro:bar-activated"));
  EXPECT_FALSE(last_named(s.bar_events(), "tavro:bar-expanded"));

  // Only the bar's own page can say so.
  EXPECT_FALSE(s.fake.send_command("workspace", "bar_ready")->ok());
  EXPECT_FALSE(s.fake.window("bar")->visible);

  auto ready = s.fake.send_command("bar", "bar_ready");
  ASSERT_TRUE(ready->ok()) << ready->value();
  EXPECT_EQ(ready->value(), nullptr);
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_TRUE(s.fake.window("bar")->focused);
  auto events = s.bar_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), EmittedEvent{"tavro:bar-activated", "true"}),
            1);
  EXPECT_EQ(events.back(), (EmittedEvent{"tavro:bar-activated", "true"}));
  EXPECT_EQ((**s.app.state<WidgetState>()->regions.lock()), (HitRegions{{2, 0, 316, 216}}));

  // Said again (a page loaded anew), with nothing waiting: nothing happens; a press from now on
  // shows the bar at once.
  (void)s.fake.hide_window("bar");
  s.fake.clear_events();
  ASSERT_TRUE(s.fake.send_command("bar", "bar_ready")->ok());
  EXPECT_FALSE(s.fake.window("bar")->visible);
  EXPECT_TRUE(s.bar_events().empty());
  s.on_main([&] { ASSERT_TRUE(s.desktop.shortcuts->press("<Control><Shift>d")); });
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_EQ(last_named(s.bar_events(), "tavro:bar-activated"),
            (EmittedEvent{"tavro:bar-activated", "true"}));
}

// A page draws nothing while its window is hidden, and a window shown before its page drew is
// empty (black without a compositing manager). The bar shown for an activation is held out of
// sight until its page said it drew the island; then it comes into sight with the keyboard.
struct HeldBar : SetUpApp {
  explicit HeldBar(bool page_listening = true) : SetUpApp(page_listening) {
    if (auto* threads = app.state<BackgroundThreads>()) threads->stop_and_join();
    app.manage<platform::WindowShapes>(shapes);
    app.manage<platform::KeyboardHold>(keyboard);
    app.manage<platform::PageReload>(reload);
    fake.set_command_sink(app::make_command_sink(app, app::testing::test_context()));
    fake.pump();
    fake.clear_events();
  }
  void press() {
    on_main([this] { ASSERT_TRUE(desktop.shortcuts->press("<Control><Shift>d")); });
  }
  // The page says it drew; the bar comes into sight a moment later.
  void drawn() {
    auto said = fake.send_command("bar", "bar_drawn");
    ASSERT_TRUE(said->ok()) << said->value();
    EXPECT_EQ(said->value(), nullptr);
    desktop.timers->advance(kBarDrawnSettle);
  }
  // What the student sees of the bar: shown, and not held out of sight.
  bool in_sight() { return fake.window("bar")->visible && !shapes->held("bar"); }
  int activations() {
    const auto events = bar_events();
    return static_cast<int>(
        std::count(events.begin(), events.end(), EmittedEvent{"tavro:bar-activated", "true"}));
  }

  std::shared_ptr<platform::FakeWindowShapes> shapes =
      std::make_shared<platform::FakeWindowShapes>();
  std::shared_ptr<platform::FakeKeyboardHold> keyboard =
      std::make_shared<platform::FakeKeyboardHold>();
  std::shared_ptr<platform::FakePageReload> reload = std::make_shared<platform::FakePageReload>();
};

// What the student types after an activation is the bar's from that moment: the keyboard is
// taken at once, also while the bar waits out of sight for its page, and what was kept goes to
// the bar when it gets the focus. The shortcut, the menu, a second start and `activate_bar` take
// it; showing the bar quietly after the introduction does not.
TEST(BarKeyboard, TakenAtEachActivationAndHandedToTheBarWithTheFocus) {
  const std::pair<const char*, std::function<void(HeldBar&)>> activations[] = {
      {"shortcut", [](HeldBar& s) { s.press(); }},
      {"menu", [](HeldBar& s) { s.on_main([&] { s.desktop.status_items->choose("bar"); }); }},
      {"second start",
       [](HeldBar& s) {
         s.on_main([&] { on_second_instance(s.app, {{"/usr/bin/tavro-desktop"}, "/"}); });
       }},
      {"activate_bar",
       [](HeldBar& s) { ASSERT_TRUE(s.fake.send_command("bar", "activate_bar")->ok()); }},
  };
  for (const auto& [name, activate] : activations) {
    HeldBar s;
    activate(s);
    s.fake.pump();
    EXPECT_EQ(s.keyboard->takes(), 1) << name;
    EXPECT_TRUE(s.keyboard->held()) << name;
    EXPECT_FALSE(s.fake.window("bar")->focused) << name;
    s.drawn();
    EXPECT_TRUE(s.fake.window("bar")->focused) << name;
    EXPECT_EQ(s.keyboard->handed_to(), std::vector<std::string>{"bar"}) << name;
    EXPECT_FALSE(s.keyboard->held()) << name;
  }

  HeldBar s;
  ASSERT_TRUE(s.fake.send_command("workspace", "show_bar")->ok());
  EXPECT_EQ(s.keyboard->takes(), 0);
}

// Held for a bar that the student closed before it came into sight: given back, kept keys
// forgotten. Where the keyboard cannot be taken the bar comes as before, with the focus.
TEST(BarKeyboard, LetGoWhenTheBarStaysHiddenAndNotNeededToShowIt) {
  HeldBar s;
  s.press();
  (void)s.fake.hide_window("bar");
  s.drawn();
  EXPECT_FALSE(s.fake.window("bar")->visible);
  EXPECT_EQ(s.keyboard->let_go_count(), 1);
  EXPECT_TRUE(s.keyboard->handed_to().empty());

  s.keyboard->refuse();
  s.press();
  s.drawn();
  EXPECT_TRUE(s.in_sight());
  EXPECT_TRUE(s.fake.window("bar")->focused);
}

// An activation is always answered: a bar page that does not come to listen is loaded anew
// after kBarListenWait, and when that one does not listen either, the bar is shown as it is,
// with the keyboard and what was typed. A page that listens in time is shown as ever.
TEST(BarShowing, APageThatNeverListensIsLoadedAnewThenTheBarIsShownAsItIs) {
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kBarListenWait);
  {
    HeldBar s(false);
    s.press();
    EXPECT_TRUE(s.keyboard->held());
    s.desktop.timers->advance(wait - std::chrono::milliseconds(1));
    EXPECT_TRUE(s.reload->reloads().empty());
    // Pressed again while it waits: the same activation, the same bound.
    s.press();
    s.desktop.timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(s.reload->reloads(), std::vector<std::string>{"bar"});
    EXPECT_FALSE(s.fake.window("bar")->visible);
    EXPECT_EQ(s.activations(), 0);
    s.desktop.timers->advance(wait);
    EXPECT_EQ(s.reload->reloads().size(), 1u) << "loaded anew only once";
    EXPECT_TRUE(s.in_sight());
    EXPECT_TRUE(s.fake.window("bar")->focused);
    EXPECT_EQ(s.keyboard->handed_to(), std::vector<std::string>{"bar"});
    EXPECT_EQ(s.activations(), 1);
  }
  {
    // The page loaded anew listens: shown as ever, held until it drew; no late bound shows it.
    HeldBar s(false);
    s.press();
    s.desktop.timers->advance(wait);
    ASSERT_EQ(s.reload->reloads().size(), 1u);
    ASSERT_TRUE(s.fake.send_command("bar", "bar_ready")->ok());
    EXPECT_TRUE(s.fake.window("bar")->visible);
    EXPECT_FALSE(s.in_sight());
    s.desktop.timers->advance(wait);
    EXPECT_FALSE(s.in_sight());
    s.drawn();
    EXPECT_TRUE(s.in_sight());
    EXPECT_EQ(s.keyboard->handed_to(), std::vector<std::string>{"bar"});
    // A later page that ends and never comes back is loaded anew for the next activation too.
    s.fake.fire_window_event("bar", {platform::WindowEventKind::kPageGone});
    s.fake.pump();
    (void)s.fake.hide_window("bar");
    s.press();
    s.desktop.timers->advance(wait);
    EXPECT_EQ(s.reload->reloads().size(), 2u);
  }
}

TEST(BarShowing, AnActivationShowsTheBarOnlyOnceItsPageDrewTheIsland) {
  HeldBar s;
  s.press();
  // Shown (its page draws), expanded and activated, but out of sight and without the keyboard.
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_TRUE(s.shapes->held("bar"));
  EXPECT_FALSE(s.fake.window("bar")->focused);
  EXPECT_EQ(s.activations(), 1);
  EXPECT_EQ(last_named(s.bar_events(), "tavro:bar-expanded"),
            (EmittedEvent{"tavro:bar-expanded", "true"}));
  EXPECT_EQ(s.shapes->drawn_area("bar"), (std::vector<platform::ShapeRect>{{2, 0, 316, 216}}));

  // Only the bar's own page can say it drew.
  EXPECT_FALSE(s.fake.send_command("workspace", "bar_drawn")->ok());
  EXPECT_FALSE(s.in_sight());
  auto drawn = s.fake.send_command("bar", "bar_drawn");
  ASSERT_TRUE(drawn->ok()) << drawn->value();
  EXPECT_EQ(drawn->value(), nullptr);
  // Not at once: the frame the page drew may not be painted into the window yet.
  s.desktop.timers->advance(kBarDrawnSettle - std::chrono::milliseconds(1));
  EXPECT_FALSE(s.in_sight());
  s.desktop.timers->advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(s.in_sight());
  EXPECT_TRUE(s.fake.window("bar")->focused);

  // Said again with nothing held (a later frame): nothing changes; the next activation, of a bar
  // already in sight, holds what it shows until the page drew the island again.
  s.drawn();
  EXPECT_TRUE(s.in_sight());
  ASSERT_TRUE(s.fake.focus_window("workspace").ok());
  s.press();
  EXPECT_TRUE(s.shapes->held("bar"));
  EXPECT_FALSE(s.fake.window("bar")->focused);
  s.drawn();
  EXPECT_TRUE(s.in_sight());
  EXPECT_TRUE(s.fake.window("bar")->focused);
  EXPECT_EQ(s.activations(), 2);
}

// A page that never says it drew still gets its bar on the screen, with the keyboard, after the
// time bound; the bound of an earlier showing leaves a later one alone.
TEST(BarShowing, APageThatNeverSaysItDrewGetsTheBarAfterTheBound) {
  HeldBar s;
  const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(kBarDrawnWait);
  s.press();
  s.desktop.timers->advance(bound - std::chrono::milliseconds(1));
  EXPECT_FALSE(s.in_sight());
  s.desktop.timers->advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(s.in_sight());
  EXPECT_TRUE(s.fake.window("bar")->focused);

  // Drawn in time: in sight then; its bound, coming later, changes nothing.
  (void)s.fake.hide_window("bar");
  s.press();
  s.drawn();
  EXPECT_TRUE(s.in_sight());
  // Closed by the student and activated again before the first bound ran out: the second
  // showing waits for its own page's word or its own bound.
  (void)s.fake.hide_window("bar");
  s.desktop.timers->advance(bound / 2);
  s.press();
  s.desktop.timers->advance(bound / 2 + std::chrono::milliseconds(1));
  EXPECT_FALSE(s.in_sight());
  s.desktop.timers->advance(bound / 2);
  EXPECT_TRUE(s.in_sight());
  // A bar closed while it waits stays closed when the bound runs out.
  (void)s.fake.hide_window("bar");
  s.press();
  (void)s.fake.hide_window("bar");
  s.desktop.timers->advance(bound);
  EXPECT_FALSE(s.fake.window("bar")->visible);
  EXPECT_FALSE(s.shapes->held("bar"));
}

// A bar page that is gone (loading anew after its process ended, or reloaded) hears nothing
// until the next one says it listens: an activation then is kept for it, also one the old page
// had not drawn yet, and nothing of the bar shows meanwhile.
TEST(BarShowing, AnActivationThePageDidNotDrawIsKeptForTheNextPage) {
  HeldBar s;
  s.press();
  ASSERT_TRUE(s.shapes->held("bar"));
  // Gone right after its word, before the bar came into sight: the word no longer counts.
  ASSERT_TRUE(s.fake.send_command("bar", "bar_drawn")->ok());
  s.fake.fire_window_event("bar", {platform::WindowEventKind::kPageGone});
  s.fake.pump();
  s.desktop.timers->advance(kBarDrawnSettle);
  EXPECT_FALSE(s.fake.window("bar")->visible);
  EXPECT_FALSE(s.shapes->held("bar"));
  // Its bound runs out: nothing shows, nothing is lost.
  s.desktop.timers->advance(std::chrono::duration_cast<std::chrono::milliseconds>(kBarDrawnWait));
  EXPECT_FALSE(s.fake.window("bar")->visible);
  // A press meanwhile is the same activation, still waiting.
  s.press();
  EXPECT_FALSE(s.fake.window("bar")->visible);
  EXPECT_EQ(s.activations(), 1);

  ASSERT_TRUE(s.fake.send_command("bar", "bar_ready")->ok());
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_FALSE(s.in_sight());
  EXPECT_EQ(s.activations(), 2);
  s.drawn();
  EXPECT_TRUE(s.in_sight());
  EXPECT_TRUE(s.fake.window("bar")->focused);

  // Gone with nothing waiting: the bar stays as it is, and the next press waits for the page.
  s.fake.fire_window_event("bar", {platform::WindowEventKind::kPageGone});
  s.fake.pump();
  EXPECT_TRUE(s.in_sight());
  (void)s.fake.hide_window("bar");
  s.press();
  EXPECT_FALSE(s.fake.window("bar")->visible);
  ASSERT_TRUE(s.fake.send_command("bar", "bar_ready")->ok());
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_EQ(s.activations(), 3);
}

// The bar's page may have begun to listen only after the workspace's `configure`: it hears the
// chosen language again before each showing, ahead of everything the showing sends.
TEST(GlobalShortcut, TheBarHearsTheChosenLanguageBeforeItIsShown) {
  SetUpApp s;
  if (auto* threads = s.app.state<BackgroundThreads>()) threads->stop_and_join();
  s.fake.pump();
  const auto show_with = [&s](Language language) {
    process_language().set_override(language);
    (void)s.fake.hide_window("bar");
    s.fake.clear_events();
    s.on_main([&] { ASSERT_TRUE(s.desktop.shortcuts->press("<Control><Shift>d")); });
    EXPECT_TRUE(s.fake.window("bar")->visible);
    return s.bar_events();
  };
  for (const auto& [language, payload] : {std::pair{Language::kEnglish, R"({"locale":"en"})"},
                                          std::pair{Language::kGerman, R"({"locale":"de"})"}}) {
    const auto events = show_with(language);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (EmittedEvent{"tavro:language", payload}));
    EXPECT_TRUE(has(events, {"tavro:bar-activated", "true"}));
  }
}

TEST(GlobalShortcut, TakenDefaultIsReportedToEveryWindowAndStartUpGoesOn) {
  // Another program holds the key before the hook runs.
  app::testing::ManualRuntime runtime;
  platform::FakePlatform fake;
  app::App app(fake, runtime);
  platform::FakeDesktop desktop(fake);
  desktop.register_in(app);
  desktop.shortcuts->take("<Control><Shift>d");
  app.manage(std::make_shared<app::NativeState>());
  fake.post([&] { app::setup_app(app); });
  fake.pump();
  fake.pump();
  for (const char* label : {"bar", "workspace"}) {
    EXPECT_TRUE(has(
        fake.events(label),
        {"tavro:native-error",
         R"({"code":"SHORTCUT_STARTUP_UNAVAILABLE","message":"Der Shortcut wird bereits verwendet. Wähle in den Einstellungen einen anderen."})"}))
        << label;
  }
  EXPECT_TRUE(fake.window("workspace")->visible);
  EXPECT_TRUE(desktop.status_items->created());
  app.state<BackgroundThreads>()->stop_and_join();
}

TEST(SecondLaunch, ShowsTheBarUnlessStartedAtLogin) {
  SetUpApp s;
  on_second_instance(s.app, {{"/usr/bin/tavro-desktop", "--autostart"}, "/"});
  s.fake.pump();
  EXPECT_FALSE(s.fake.window("bar")->visible);
  on_second_instance(s.app, {{"/usr/bin/tavro-desktop"}, "/"});
  s.fake.pump();
  EXPECT_TRUE(s.fake.window("bar")->visible);
}

// When the first introduction ends the workspace shows the bar quietly: collapsed, without
// the focus and without an activation, so the pointer at the top of the screen opens it.
TEST(BarCommands, ShowBarShowsItCollapsedWithoutTakingTheFocus) {
  SetUpApp s;
  if (auto* threads = s.app.state<BackgroundThreads>()) threads->stop_and_join();
  auto shapes = std::make_shared<platform::FakeWindowShapes>();
  s.app.manage<platform::WindowShapes>(shapes);
  s.fake.set_command_sink(app::make_command_sink(s.app, app::testing::test_context()));
  ASSERT_TRUE(
      s.fake.send_command("workspace", "set_bar_expanded", nlohmann::json{{"expanded", true}})
          ->ok());
  ASSERT_TRUE(s.fake.focus_window("workspace").ok());
  EXPECT_FALSE(s.fake.window("bar")->visible);
  process_language().set_override(Language::kGerman);
  s.fake.clear_events();

  auto shown = s.fake.send_command("workspace", "show_bar");
  ASSERT_TRUE(shown->ok()) << shown->value();
  EXPECT_TRUE(s.fake.window("bar")->visible);
  EXPECT_FALSE(s.fake.window("bar")->focused);
  EXPECT_TRUE(s.fake.window("workspace")->focused);
  EXPECT_EQ((**s.app.state<WidgetState>()->regions.lock()), (HitRegions{{52, 0, 216, 28}}));
  EXPECT_EQ(shapes->drawn_area("bar"), (std::vector<platform::ShapeRect>{{52, 0, 216, 28}}));
  const auto events = s.bar_events();
  EXPECT_EQ(last_named(events, "tavro:bar-expanded"),
            (EmittedEvent{"tavro:bar-expanded", "false"}));
  EXPECT_FALSE(last_named(events, "tavro:bar-activated"));
  EXPECT_EQ(last_named(events, "tavro:language"),
            (EmittedEvent{"tavro:language", R"({"locale":"de"})"}));

  // Only the workspace may ask; a failing window is reported to it.
  EXPECT_FALSE(s.fake.send_command("bar", "show_bar")->ok());
  s.fake.fail_window_operations("bar");
  EXPECT_EQ(s.fake.send_command("workspace", "show_bar")->value()["code"], "WINDOW_ACTION");
}

TEST(BarCommands, ExpandCollapseAndMissingBar) {
  SetUpApp s;
  s.fake.set_command_sink(app::make_command_sink(s.app, app::testing::test_context()));
  auto collapsed =
      s.fake.send_command("bar", "set_bar_expanded", nlohmann::json{{"expanded", false}});
  ASSERT_TRUE(collapsed->ok()) << collapsed->value();
  EXPECT_EQ(last_named(s.bar_events(), "tavro:bar-expanded"),
            (EmittedEvent{"tavro:bar-expanded", "false"}));
  EXPECT_EQ((**s.app.state<WidgetState>()->regions.lock()), (HitRegions{{52, 0, 216, 28}}));
  ASSERT_TRUE(s.fake.send_command("workspace", "activate_bar")->ok());
  EXPECT_TRUE(s.fake.window("bar")->visible);

  s.fake.fail_window_operations("bar");
  s.desktop.screens->fail_operations();
  EXPECT_EQ(s.fake.send_command("bar", "set_bar_expanded", nlohmann::json{{"expanded", true}})
                ->value()["code"],
            "WINDOW_ACTION");
}

}  // namespace
}  // namespace tavro::windows
