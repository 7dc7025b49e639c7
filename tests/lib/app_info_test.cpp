// app_info through the command channel, and the start-up flag it reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "lib/command_test_support.hpp"
#include "tavro/common/language.hpp"
#include "windows/launch.hpp"

namespace tavro::app {
namespace {

using platform::Json;
using testing::Channel;
using testing::ManualRuntime;

// Only an argument equal to "--autostart" counts, at any position after the program name; a value,
// other case or single dash does not, and an empty list is a plain start.
TEST(Launch, OnlyTheExactAutostartArgumentCounts) {
  struct Case {
    std::vector<const char*> arguments;
    bool autostart;
  };
  const std::vector<Case> cases = {
      {{"tavro-desktop"}, false},
      {{"tavro-desktop", "--autostart"}, true},
      {{"tavro-desktop", "--verbose", "--autostart", "x"}, true},
      {{"tavro-desktop", "--autostart=1"}, false},
      {{"tavro-desktop", "--Autostart"}, false},
      {{"tavro-desktop", "-autostart"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // The trace prints the second argument, or nothing for cases with fewer than two, so a failing
    // case can be told apart.
    EXPECT_EQ(windows::launch_from_arguments(c.arguments).autostart, c.autostart)
        << (c.arguments.size() > 1 ? c.arguments[1] : "");
  }
}

TEST(AppInfo, ReportsVersionPlatformLanguageAndStart) {
  for (const bool autostart : {false, true}) {
    ManualRuntime runtime;
    Channel channel(runtime);
    channel.install();
    // The Launch state managed by the app is what app_info reports as autostarted.
    channel.app.manage(std::make_shared<windows::Launch>(windows::Launch{autostart}));
    auto answer = channel.platform.send_command("workspace", "app_info");
    ASSERT_TRUE(answer->answered());
    ASSERT_TRUE(answer->ok()) << answer->value();
    const Json expected = {{"version", "1.1.1"},
                           {"os", "linux"},
                           {"arch", "x86_64"},
                           {"locale", is_english() ? "en" : "de"},
                           {"autostarted", autostart}};
    // Comparing the dumped texts instead of the Json values also checks that the keys come in this
    // order.
    EXPECT_EQ(answer->value().dump(), expected.dump());  // key order included
  }
}

// The language choice is process-wide, so each choice is tried in a child process of its own.
TEST(AppInfoDeathTest, FollowsTheConfiguredLanguage) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary, so each
  // child begins with its own language state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [language, locale] :
       {std::pair{Language::kEnglish, "en"}, std::pair{Language::kGerman, "de"}}) {
    EXPECT_EXIT(
        {
          ManualRuntime runtime;
          Channel channel(runtime);
          channel.install();
          process_language().set_override(language);
          const auto answer = channel.platform.send_command("workspace", "app_info");
          std::exit(answer->value()["locale"] == locale ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << locale;
  }
}

TEST(AppInfo, WithoutLaunchStateReportsNoAutostartAndIsWorkspaceOnly) {
  ManualRuntime runtime;
  Channel channel(runtime);
  channel.install();
  // With no Launch state managed, autostarted falls back to false.
  EXPECT_EQ(channel.platform.send_command("workspace", "app_info")->value()["autostarted"], false);
  // The bar window is refused: the answer's value is the ACL text, not app information.
  EXPECT_EQ(channel.platform.send_command("bar", "app_info")->value(),
            "Command app_info not allowed by ACL");
}

}  // namespace
}  // namespace tavro::app
