// configure: reading the settings, the key rule, the shortcut switch (with its undoing when the
// bar's level cannot be set), the language and what is stored.
#include <gtest/gtest.h>

#include <string>

#include "lib/commands/anon_key.hpp"
#include "lib/session_prune.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/language.hpp"
#include "windows/tray_menu.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using platform::Json;

// Encodes the bytes as standard base64, then swaps '+' for '-' and '/' for '_' and strips the
// trailing '=' padding, giving the unpadded URL-safe form. For example, "a" encodes to "YQ==" and
// comes out as "YQ".
std::string base64url(std::string_view text) {
  std::string out =
      base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  for (auto& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// Builds a three-part dotted token: a fixed header part, the payload in unpadded URL-safe base64,
// and the literal text "sig" in place of a signature. The anon-key cases below accept such a
// token, so the key rule checks only the payload here.
std::string token(std::string_view payload) {
  return "eyJhbGciOiJIUzI1NiJ9." + base64url(payload) + ".sig";
}

// Registers the default shortcut and shows the bar in the constructor. Every test built on it
// therefore starts with the default combination grabbed and a bar window that can take level
// changes and language events.
struct ConfigureApp : testing::WindowApp {
  ConfigureApp() {
    EXPECT_TRUE(register_default_shortcut(app()).ok());
    (void)fake().show_window("bar");
  }
  // The window name is the caller of the command. The pruning test shows it reaching the session
  // pruner as the label.
  std::shared_ptr<platform::ReplyProbe> configure(Json settings,
                                                  const std::string& window = "workspace") {
    return call(window, "configure", {{"settings", std::move(settings)}});
  }
  // Locks the shared settings, dereferences the guard and then the record, and returns a copy.
  // Later configure calls do not change a value already read.
  app::NativeSettings stored() { return **state->settings.lock(); }
};

TEST(Configure, ArgumentErrorsAreTheReadersTexts) {
  ConfigureApp w;
  struct Case {
    Json settings;
    // A substring that must appear in the error text, after the common prefix that names the
    // argument and the command.
    const char* part;
  } cases[] = {
      {Json::array(), "expected struct NativeSettings, found"},
      {{{"localRetentionDays", 14}}, "localRetentionDays must be 0, 7, 30 or 90"},
      {{{"localRetentionDays", 300}}, "expected an integer from 0 to 255"},
      {{{"alwaysOnTop", "yes"}}, "expected a boolean"},
      {{{"apiUrl", nullptr}}, "expected a string, found null"},
  };
  for (const auto& c : cases) {
    auto answer = w.configure(c.settings);
    ASSERT_TRUE(answer->answered());
    EXPECT_FALSE(answer->ok());
    ASSERT_TRUE(answer->value().is_string()) << answer->value();
    EXPECT_NE(answer->value().get<std::string>().find(c.part), std::string::npos)
        << answer->value();
    EXPECT_NE(
        answer->value().get<std::string>().find("invalid args `settings` for command `configure`"),
        std::string::npos);
  }
  // A key the reader does not know is ignored rather than refused. 90 is one of the allowed
  // retention values.
  EXPECT_TRUE(w.configure({{"localRetentionDays", 90}, {"unknown", 1}})->ok());
  EXPECT_EQ(w.stored().local_retention_days, 90);
}

// Through the page channel's own parser: a number beyond the reader's range is refused, never
// wrapped into it.
TEST(Configure, RetentionDaysOutOfRangeAreRefusedAsTheyArriveFromThePage) {
  ConfigureApp w;
  // Each number would land on an allowed value if it were reduced modulo a power of two. 263 and
  // 256 wrap to 7 and 0 in a byte, 4294967303 is 2^32 + 7, and 18446744073709551623 is 2^64 + 7.
  // Only a true range check refuses them all.
  for (const char* days : {"263", "256", "300", "4294967303", "-1", "18446744073709551623"}) {
    const std::string message =
        std::string(R"({"cmd":"configure","args":{"settings":{"localRetentionDays":)") + days +
        "}}}";
    auto answer = w.fake().send_page_message("workspace", message);
    w.fake().pump_until([&] { return answer->answered(); });
    EXPECT_FALSE(answer->ok()) << days;
    const std::string text = answer->value().is_string() ? answer->value().get<std::string>() : "";
    // rfind with a start position of 0 tests that the text begins with the prefix.
    EXPECT_EQ(text.rfind("invalid args `settings` for command `configure`: ", 0), 0u) << text;
    EXPECT_NE(text.find("expected an integer from 0 to 255"), std::string::npos) << text;
    // A refused message leaves the stored value at its initial 0, checked after every case.
    EXPECT_EQ(w.stored().local_retention_days, 0) << days;
  }
  auto accepted = w.fake().send_page_message(
      "workspace", R"({"cmd":"configure","args":{"settings":{"localRetentionDays":7}}})");
  w.fake().pump_until([&] { return accepted->answered(); });
  EXPECT_TRUE(accepted->ok()) << accepted->value();
  EXPECT_EQ(w.stored().local_retention_days, 7);
}

TEST(Configure, AnonKeyRule) {
  using app::commands::check_anon_key;
  // The 15 subtracted is the length of the prefix, so the whole key is 8193 characters and is
  // refused as a config error, not as a missing public key.
  const std::string long_publishable = "sb_publishable_" + std::string(8193 - 15, 'a');
  struct Case {
    std::string key;
    const char* code;  // nullptr: accepted
  } cases[] = {
      {"", nullptr},
      {"sb_publishable_abc", nullptr},
      {token(R"({"role":"anon","iss":"x"})"), nullptr},
      {long_publishable, "CONFIG_INVALID"},
      {token(R"({"role":"service_role"})"), "PUBLIC_KEY_REQUIRED"},
      {token(R"({"role":"anon"})") + "", nullptr},
      {"eyJ." + base64url(R"({"role":"anon"})") + "=.x", "PUBLIC_KEY_REQUIRED"},
      {"eyJ." + base64_encode({reinterpret_cast<const std::uint8_t*>("{\"role\":\"anon\"} "), 16}) +
           ".x",
       "PUBLIC_KEY_REQUIRED"},
      {"no-dots-at-all", "PUBLIC_KEY_REQUIRED"},
      {token(R"(["anon"])"), "PUBLIC_KEY_REQUIRED"},
      {token(R"({"role":["anon"]})"), "PUBLIC_KEY_REQUIRED"},
      {"sk_secret_key", "PUBLIC_KEY_REQUIRED"},
  };
  for (const auto& c : cases) {
    const auto checked = check_anon_key(c.key);
    if (c.code == nullptr) {
      // Only the first 80 characters go into the failure message, so the 8193-character key does
      // not flood the output.
      EXPECT_TRUE(checked.ok()) << c.key.substr(0, 80);
    } else {
      ASSERT_FALSE(checked.ok()) << c.key.substr(0, 80);
      EXPECT_EQ(checked.error().code, c.code) << c.key.substr(0, 80);
    }
  }
}

// An http address is refused before the malformed key is looked at. The locale is applied anyway,
// but nothing is stored.
TEST(Configure, AddressesAreCheckedBeforeTheKeyAndTheLanguageStaysSet) {
  ConfigureApp w;
  auto answer = w.configure(
      {{"apiUrl", "http://api.example.com"}, {"supabaseAnonKey", "bad"}, {"locale", "en"}});
  EXPECT_EQ(answer->value()["code"], "HTTPS_REQUIRED");
  EXPECT_TRUE(is_english());
  EXPECT_EQ(w.stored(), app::NativeSettings{});
  // An empty apiUrl passes the address check, as does an https Supabase address.
  EXPECT_TRUE(w.configure({{"apiUrl", ""}, {"supabaseUrl", "https://project.example.co"}})->ok());
}

TEST(Configure, LanguageChangeRetitlesTheWorkspaceAndRelabelsTheMenu) {
  ConfigureApp w;
  ASSERT_TRUE(build_status_item(w.app(), false).ok());
  ASSERT_TRUE(w.configure({{"locale", "de"}})->ok());
  ASSERT_TRUE(w.configure({{"locale", "en-US"}})->ok());
  EXPECT_EQ(w.fake().window("workspace")->title, "Tavro — Workspace");
  // Index 2 of the status menu is the quit entry; index 0, checked below, opens the bar.
  EXPECT_EQ(w.desktop.status_items->entries()[2].text, "Quit Tavro");
  (void)w.fake().set_window_title("workspace", "unchanged");
  ASSERT_TRUE(w.configure({{"locale", "en"}})->ok());
  // "en" after "en-US" is the same language, so the title set by hand survives.
  EXPECT_EQ(w.fake().window("workspace")->title, "unchanged");
  // Upper case "DE" is still read as German and switches the title back.
  ASSERT_TRUE(w.configure({{"locale", "DE"}})->ok());
  EXPECT_EQ(w.fake().window("workspace")->title, "Tavro — Arbeitsbereich");
  EXPECT_EQ(w.desktop.status_items->entries()[0].text, "Tavro-Leiste öffnen");
}

// The bar's page hears the language of every configure, changed or not (it may have started
// after the change), also when a later step fails.
TEST(Configure, TheBarIsToldTheLanguageEachTime) {
  ConfigureApp w;
  // Collects the payloads of the language events emitted to one window, in order.
  const auto told = [&w](const std::string& window = "bar") {
    std::vector<std::string> locales;
    for (const auto& event : w.fake().events(window)) {
      if (event.event == "tavro:language") locales.push_back(event.payload_json);
    }
    return locales;
  };
  ASSERT_TRUE(w.configure({{"locale", "en"}})->ok());
  ASSERT_TRUE(w.configure({{"locale", "en-GB"}})->ok());
  // The http address fails the call, yet "de_AT" has already been told to the bar as "de".
  EXPECT_FALSE(w.configure({{"locale", "de_AT"}, {"apiUrl", "http://api.example.com"}})->ok());
  EXPECT_EQ(told(), (std::vector<std::string>{R"({"locale":"en"})", R"({"locale":"en"})",
                                              R"({"locale":"de"})"}));
  // Only the bar is sent language events; the workspace gets none.
  EXPECT_TRUE(told("workspace").empty());
  // A locale of neither language is the environment's.
  ASSERT_TRUE(w.configure({{"locale", "fr"}})->ok());
  // "fr" is neither language, so the bar is told whichever one the environment gives.
  EXPECT_EQ(told().back(), is_english() ? R"({"locale":"en"})" : R"({"locale":"de"})");
}

TEST(Configure, ShortcutSwitch) {
  ConfigureApp w;
  auto& shortcuts = *w.desktop.shortcuts;
  // Empty settings: the default stays registered, nothing is grabbed again.
  ASSERT_TRUE(w.configure(Json::object())->ok());
  // Grabbed combinations are kept in the platform's "<Control><Shift>d" form, not in the settings
  // spelling.
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Shift>d"}));

  // A key name that cannot be parsed is invalid, checked before any grab is tried.
  EXPECT_EQ(w.configure({{"shortcut", "Control+Nope"}})->value()["code"], "SHORTCUT_INVALID");

  // Simulates another program holding the combination.
  shortcuts.take("<Control><Alt>k");
  EXPECT_EQ(w.configure({{"shortcut", "Ctrl+Alt+K"}})->value()["code"], "SHORTCUT_UNAVAILABLE");
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Shift>d"}));
  // The refused change leaves the default both grabbed and stored.
  EXPECT_EQ(w.stored().shortcut, "CommandOrControl+Shift+D");

  ASSERT_TRUE(w.configure({{"shortcut", "Ctrl+Alt+J"}})->ok());
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Alt>j"}));
  // The record keeps the caller's spelling, while the grab uses the normalised form.
  EXPECT_EQ(w.stored().shortcut, "Ctrl+Alt+J");
  // Another spelling of the same combination is no change.
  ASSERT_TRUE(w.configure({{"shortcut", "Control+Alt+j"}})->ok());
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Alt>j"}));
  // Pressing the new combination is handled and makes the bar visible.
  EXPECT_TRUE(shortcuts.press("<Control><Alt>j"));
  EXPECT_TRUE(w.fake().window("bar")->visible);
}

// A shortcut that another program held since start-up: settings that keep it are stored, a
// change to a taken one is still refused, and a key the keymap lacks is invalid, not taken.
TEST(Configure, HeldOrUntypeableShortcuts) {
  // A plain app with no default registration, so the taken default below makes start-up
  // registration fail.
  testing::WindowApp w;
  auto& shortcuts = *w.desktop.shortcuts;
  shortcuts.take("<Control><Shift>d");
  ASSERT_FALSE(register_default_shortcut(w.app()).ok());
  auto configure = [&](Json settings) {
    return w.call("workspace", "configure", {{"settings", std::move(settings)}});
  };
  auto stored = [&] { return **w.state->settings.lock(); };

  // Both spellings match the held default, so they count as no change. The settings are stored
  // even though nothing is grabbed.
  for (const char* same : {"CommandOrControl+Shift+D", "ctrl+shift+d"}) {
    auto answer = configure({{"shortcut", same}, {"localRetentionDays", 30}});
    ASSERT_TRUE(answer->ok()) << same << answer->value();
    EXPECT_EQ(stored().local_retention_days, 30);
    EXPECT_EQ(stored().shortcut, same);
    // Nothing is grabbed, because the held default was never registered by this app.
    EXPECT_TRUE(shortcuts.grabbed().empty());
  }
  EXPECT_TRUE(configure({{"localRetentionDays", 7}})->ok());  // the default shortcut kept
  EXPECT_EQ(stored().local_retention_days, 7);

  shortcuts.take("<Control><Alt>k");
  auto taken = configure({{"shortcut", "Ctrl+Alt+K"}, {"localRetentionDays", 90}});
  EXPECT_EQ(taken->value()["code"], "SHORTCUT_UNAVAILABLE");
  // The refused shortcut keeps the whole record unchanged, including the retention days sent with
  // it.
  EXPECT_EQ(stored().local_retention_days, 7);

  // Removing the key from the keymap makes "Ctrl+F13" and "Ctrl+Plus" untypeable. Like the bare
  // "D" and "Shift+D", they are reported as invalid, not as taken.
  shortcuts.remove_from_keymap("<Control>F13");
  shortcuts.remove_from_keymap("<Control>plus");
  for (const char* invalid : {"Ctrl+F13", "Ctrl+Plus", "D", "Shift+D"}) {
    EXPECT_EQ(configure({{"shortcut", invalid}})->value()["code"], "SHORTCUT_INVALID") << invalid;
  }

  // A free new combination is taken; the held one was never ours to release.
  ASSERT_TRUE(configure({{"shortcut", "Ctrl+Alt+J"}})->ok());
  // Only the new combination is grabbed.
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Alt>j"}));
}

// Another spelling of the stored combination, registered now: nothing is grabbed or released.
TEST(Configure, AnotherSpellingOfTheStoredShortcutKeepsItRegistered) {
  ConfigureApp w;
  ASSERT_TRUE(w.configure({{"shortcut", "Ctrl+Shift+D"}})->ok());
  // "Ctrl+Shift+D" is the default combination, so the default grab stays in place, neither
  // released nor grabbed again.
  EXPECT_EQ(w.desktop.shortcuts->grabbed(), (std::set<std::string>{"<Control><Shift>d"}));
}

TEST(Configure, FailedWindowLevelPutsTheShortcutsBackAsTheStoredRecordSays) {
  ConfigureApp w;
  auto& shortcuts = *w.desktop.shortcuts;
  // Makes screen operations fail, so the always-on-top step fails after the shortcut switch.
  w.desktop.screens->fail_operations();
  auto answer = w.configure({{"shortcut", "Ctrl+Alt+J"}, {"alwaysOnTop", false}});
  EXPECT_EQ(answer->value()["code"], "WINDOW_ACTION");
  // The shortcut is rolled back to the combination the stored record names.
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Shift>d"}));
  EXPECT_EQ(w.stored().shortcut, "CommandOrControl+Shift+D");
  // Choosing the new one again is not refused as taken.
  w.desktop.screens->fail_operations(false);
  // The earlier failed attempt left "Ctrl+Alt+J" released, so choosing it again is not refused as
  // taken.
  ASSERT_TRUE(w.configure({{"shortcut", "Ctrl+Alt+J"}, {"alwaysOnTop", false}})->ok());
  EXPECT_EQ(shortcuts.grabbed(), (std::set<std::string>{"<Control><Alt>j"}));
  EXPECT_FALSE(w.desktop.screens->geometry("bar").always_on_top);
}

TEST(Configure, StoresTheRecordAndPrunesTheSessionWithTheCallersLabel) {
  ConfigureApp w;
  std::string pruned_for;
  // Replaces session pruning with a recorder that captures the label it is called with and reports
  // success.
  w.app().manage(std::make_shared<app::SessionOriginPruner>(
      app::SessionOriginPruner{[&](app::App&, const std::string& label) -> Status {
        pruned_for = label;
        return Ok{};
      }}));
  ASSERT_TRUE(
      w.configure({{"supabaseUrl", "https://db.example.org"}, {"localRetentionDays", 7}}, "bar")
          ->ok());
  EXPECT_EQ(pruned_for, "bar");
  EXPECT_EQ(w.stored().supabase_url, "https://db.example.org");
  EXPECT_EQ(w.stored().local_retention_days, 7);
  // Breaks the settings lock, so even empty settings fail with NATIVE_STATE.
  w.state->settings.break_for_test();
  EXPECT_EQ(w.configure(Json::object())->value()["code"], "NATIVE_STATE");
}

}  // namespace
}  // namespace tavro::windows
