// native_capabilities, open_external, open_log_folder, set_autostart, report_avatar_state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using platform::Json;

// Keys must come back in strictly ascending order. The loop compares each key with the one before,
// starting from the empty string.
TEST(NativeCapabilities, SortedMembersWithBridgeAndAutostart) {
  testing::WindowApp w;
  auto first = w.call("bar", "native_capabilities");
  ASSERT_TRUE(first->ok()) << first->value();
  const auto value = first->value();
  std::string previous;
  for (const auto& [key, member] : value.items()) {
    EXPECT_LT(previous, key);
    previous = key;
  }
  EXPECT_EQ(value["platform"], "linux");
  EXPECT_EQ(value["browser"], true);
  EXPECT_TRUE(value["browserError"].is_null());
  EXPECT_EQ(value["autostart"], false);
  EXPECT_EQ(value["bar"].dump(),
            R"({"focusable":true,"height":220.0,"kind":"avatar-widget","nativeHitRegions":true,)"
            R"("pointerArea":"click-through-outside-widget-regions","width":320.0})");
  EXPECT_EQ(value["windows"], Json::parse(R"(["bar","workspace"])"));

  **w.state->bridge_error.lock() = "port taken";
  ASSERT_TRUE(w.call("workspace", "set_autostart", {{"enabled", true}})->ok());
  auto second = w.call("workspace", "native_capabilities")->value();
  EXPECT_EQ(second["browser"], false);
  EXPECT_EQ(second["browserError"], "port taken");
  EXPECT_EQ(second["autostart"], true);

  // A failing launch-at-login fake reads as autostart false in capabilities, while set_autostart
  // reports AUTOSTART_FAILED.
  w.desktop.launch_at_login->fail();
  EXPECT_EQ(w.call("workspace", "native_capabilities")->value()["autostart"], false);
  EXPECT_EQ(w.call("workspace", "set_autostart", {{"enabled", false}})->value()["code"],
            "AUTOSTART_FAILED");
  // When the bridge_error lock breaks, the whole answer becomes a NATIVE_STATE error.
  w.state->bridge_error.break_for_test();
  EXPECT_EQ(w.call("workspace", "native_capabilities")->value()["code"], "NATIVE_STATE");
}

TEST(OpenExternal, OnlyHttpsWithoutCredentials) {
  testing::WindowApp w;
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://example.com/a?b=c#d", true},
      {"HTTPS://Example.com", true},
      {"http://example.com", false},
      {"https://user@example.com", false},
      {"https://:secret@example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"https://example.com/" + std::string(4096 - 20, 'a'), true},
      {"https://example.com/" + std::string(4097 - 20, 'a'), false},
  };
  for (const auto& c : cases) {
    auto answer = w.call("bar", "open_external", {{"url", c.url}});
    EXPECT_EQ(answer->ok(), c.opened) << c.url.substr(0, 60) << " " << answer->value();
    if (!c.opened) {
      EXPECT_EQ(answer->value()["code"], "HTTPS_REQUIRED");
    }
  }
  EXPECT_EQ(w.desktop.opener->opened().size(), 3u);
  EXPECT_EQ(w.desktop.opener->opened()[1], "https://example.com/");

  // What reaches the browser is the address as checked, not the text as typed.
  const std::vector<std::pair<std::string, std::string>> written = {
      {" https://example.com/a ", "https://example.com/a"},
      {"https://exam\tple.com/a\nb?c d", "https://example.com/ab?c%20d"},
      {"https://example.com/x/../y z#f", "https://example.com/y%20z#f"},
  };
  // Surrounding spaces, tabs and newlines are dropped, inner spaces become %20 and dot segments
  // are resolved, while the fragment is kept.
  for (const auto& [typed, opened] : written) {
    auto answer = w.call("bar", "open_external", {{"url", typed}});
    ASSERT_TRUE(answer->ok()) << typed << " " << answer->value();
    EXPECT_EQ(w.desktop.opener->opened().back(), opened) << typed;
  }
  w.desktop.opener->fail();
  EXPECT_EQ(w.call("bar", "open_external", {{"url", "https://example.com"}})->value()["code"],
            "BROWSER_OPEN");
  // A url that is not a string gets a plain string answer instead of an object with a code.
  EXPECT_TRUE(w.call("bar", "open_external", {{"url", 5}})->value().is_string());
}

TEST(OpenLogFolder, WorkspaceOnlyAndOpensTheLogFolder) {
  testing::WindowApp w;
  const auto home =
      std::filesystem::temp_directory_path() / ("tavro-logs-" + std::to_string(::getpid()));
  // The log folder is derived from HOME, so HOME is saved here and restored after the test.
  const char* old = std::getenv("HOME");
  const std::string saved = old ? old : "";
  ::setenv("HOME", home.c_str(), 1);
  auto answer = w.call("workspace", "open_log_folder");
  EXPECT_TRUE(answer->ok()) << answer->value();
  ASSERT_EQ(w.desktop.opener->opened().size(), 1u);
  EXPECT_EQ(w.desktop.opener->opened()[0], (home / ".local/state/com.tavro.desktop/logs").string());
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/state/com.tavro.desktop/logs"));
  w.desktop.opener->fail();
  EXPECT_EQ(w.call("workspace", "open_log_folder")->value()["code"], "LOG_FOLDER_OPEN_FAILED");
  ::setenv("HOME", "relative", 1);
  EXPECT_EQ(w.call("workspace", "open_log_folder")->value()["code"], "LOG_FOLDER_UNAVAILABLE");
  if (old) ::setenv("HOME", saved.c_str(), 1);
  std::filesystem::remove_all(home);
  // The permission test refuses the bar before the command runs.
  EXPECT_EQ(w.call("bar", "open_log_folder")->value(),
            "Command open_log_folder not allowed by ACL");
}

TEST(ReportAvatarState, ExactStatesReachTheBar) {
  testing::WindowApp w;
  // States must match exactly: wrong case, a trailing space, the empty string and an overlong name
  // are all refused.
  for (const char* bad : {"Idle", "thinking ", "", "sleepingsleepingx"}) {
    EXPECT_EQ(w.call("workspace", "report_avatar_state", {{"state", bad}})->value()["code"],
              "AVATAR_STATE_INVALID")
        << bad;
  }
  ASSERT_TRUE(w.call("workspace", "report_avatar_state", {{"state", "needsAttention"}})->ok());
  // The event goes only to the bar, with the state as its JSON payload. The workspace that
  // reported it hears nothing.
  EXPECT_EQ(w.events("bar"), (std::vector<platform::EmittedEvent>{
                                 {"tavro:avatar-state", R"({"state":"needsAttention"})"}}));
  EXPECT_TRUE(w.events("workspace").empty());
  EXPECT_EQ(w.call("bar", "report_avatar_state", {{"state", "idle"}})->value(),
            "Command report_avatar_state not allowed by ACL");
}

}  // namespace
}  // namespace tavro::windows
