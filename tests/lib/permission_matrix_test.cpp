// Who may send what: every resolved command name from each window label and origin, through
// the whole command channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "lib/command_table.hpp"
#include "lib/command_test_support.hpp"
#include "lib/permissions.hpp"

namespace tavro::app {
namespace {

using platform::Json;
using testing::Channel;
using testing::ManualRuntime;
using testing::test_context;

using Windows = std::set<std::string>;
// Window label sets used by the expected grants below.
const Windows kBoth{"bar", "workspace"};
const Windows kWorkspace{"workspace"};
const Windows kBar{"bar"};

// The grants the two windows must end up with, written out independently of the capability
// files.
struct Expected {
  std::string name;
  Windows windows;
};
const std::vector<Expected> kExpected = {
    {"app_info", kWorkspace},
    {"configure", kBoth},
    {"native_capabilities", kBoth},
    {"open_external", kBoth},
    {"open_log_folder", kWorkspace},
    {"set_autostart", kBoth},
    {"report_avatar_state", kWorkspace},
    {"load_workspace", kBoth},
    {"save_workspace", kBoth},
    {"get_session", kBoth},
    {"set_session", kBoth},
    {"pick_files", kBoth},
    {"read_dropped_files", kBoth},
    {"save_export", kBoth},
    {"cloud_request", kBoth},
    {"read_cloud_bootstrap", kWorkspace},
    {"updater_check", kWorkspace},
    {"updater_install", kWorkspace},
    {"updater_status", kWorkspace},
    {"start_task", kBoth},
    {"cancel_task", kBoth},
    {"start_local_ai", kBoth},
    {"cancel_local_ai", kBoth},
    {"test_ai_provider", kBoth},
    {"set_ai_key", kBoth},
    {"ai_status", kBoth},
    {"activate_bar", kBoth},
    {"bar_ready", kBar},
    {"bar_drawn", kBar},
    {"show_bar", kWorkspace},
    {"set_bar_expanded", kBoth},
    {"widget_notch", kBoth},
    {"set_widget_hit_regions", kBoth},
    {"open_workspace", kBoth},
    {"capture_window", kBoth},
    {"capture_dropped_window", kBar},
    {"workspace_flushed", kBoth},
    {"take_unsaved_end", kWorkspace},
    {"set_aside_workspace", kWorkspace},
    {"read_workspace_backup", kWorkspace},
    {"replace_workspace", kWorkspace},
    {"read_previous_workspace", kWorkspace},
    {"plugin:event|listen", kBoth},
    {"plugin:event|unlisten", kBoth},
    {"plugin:window|close", kBoth},
    {"plugin:window|internal_toggle_maximize", kBoth},
    {"plugin:window|is_maximized", kBoth},
    {"plugin:window|is_visible", kBoth},
    {"plugin:window|minimize", kBoth},
    {"plugin:window|start_dragging", kBoth},
    {"plugin:window|toggle_maximize", kBoth},
};

// Counts handler runs over all commands; reset before each send so a run can be tied to that
// command.
std::atomic<int> g_runs{0};
CommandOutcome counted(CommandCall&) {
  ++g_runs;
  return Json("ran");
}

// Every application command under its real name, answering "ran".
std::vector<CommandSpec> counting_table() {
  std::vector<CommandSpec> table;
  for (const auto& e : kExpected) {
    // Only application commands get the counting handler; plugin names stay out of the table.
    if (!e.name.starts_with("plugin:")) table.push_back({e.name, RunMode::kAtOnce, &counted});
  }
  // Orders the table by name length first, then by name.
  std::sort(table.begin(), table.end(), [](const CommandSpec& a, const CommandSpec& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  return table;
}

TEST(PermissionMatrix, EveryNameFromEveryWindowAndOrigin) {
  // Fails at once if an entry is added or dropped without updating this list.
  ASSERT_EQ(kExpected.size(), 51u);
  const auto table = counting_table();
  ManualRuntime runtime;
  Channel channel(runtime);
  (void)channel.platform.create_window({.label = "settings", .url = "index.html"});
  channel.install(table);

  for (const auto& e : kExpected) {
    for (const std::string window : {"bar", "workspace", "settings"}) {
      for (const std::string origin : {"tavro://localhost", "https://tavro.app"}) {
        SCOPED_TRACE(e.name + " from " + window + " at " + origin);
        // Admission needs both the window label in the grant and exactly the local origin; the
        // https origin is refused for every name.
        const bool admitted = e.windows.contains(window) && origin == "tavro://localhost";
        g_runs = 0;
        auto answer =
            channel.platform.send_command(window, e.name, nlohmann::json::object(), origin);
        // Refused commands still get an answer, never silence.
        ASSERT_TRUE(answer->answered());
        if (!admitted) {
          EXPECT_FALSE(answer->ok());
          // Refusal text has the form "Command <name> not allowed by ACL", and the handler did not
          // run.
          EXPECT_EQ(answer->value(), "Command " + e.name + " not allowed by ACL");
          EXPECT_EQ(g_runs, 0);
        } else if (e.name.starts_with("plugin:")) {
          // Plugin commands are handled by the fake platform, so only their success is checked.
          EXPECT_TRUE(answer->ok()) << answer->value();
        } else {
          EXPECT_EQ(answer->value(), "ran");
          EXPECT_EQ(g_runs, 1);
        }
      }
    }
  }
}

TEST(PermissionMatrix, NamesOutsideTheTables) {
  ManualRuntime runtime;
  Channel channel(runtime);
  const auto table = counting_table();  // the sink keeps a view of it
  channel.install(table);
  g_runs = 0;
  for (const std::string window : {"bar", "workspace"}) {
    // Plugin names that no grant lists are refused by the ACL, while an unknown application name
    // is reported as "not found"; both hold for both windows.
    auto emit = channel.platform.send_command(window, "plugin:event|emit");
    EXPECT_EQ(emit->value(), "Command plugin:event|emit not allowed by ACL");
    auto dialog = channel.platform.send_command(window, "plugin:dialog|open");
    EXPECT_EQ(dialog->value(), "Command plugin:dialog|open not allowed by ACL");
    auto unknown = channel.platform.send_command(window, "delete_everything");
    EXPECT_EQ(unknown->value(), "Command delete_everything not found");
  }
  EXPECT_EQ(g_runs, 0);
}

TEST(PermissionCheck, KeepsTheMatchingGrantEntries) {
  // The arguments are command, window label, webview label and origin. The result is the matching
  // grant entries: here one entry naming only the bar window and no webviews.
  const auto& permissions = test_context().permissions;
  auto admitted = check_command_permission(permissions, "capture_dropped_window", "bar", "bar",
                                           "tavro://localhost");
  ASSERT_TRUE(admitted.has_value());
  ASSERT_EQ(admitted->size(), 1u);
  EXPECT_EQ(std::vector<std::string_view>(admitted->front().windows.begin(),
                                          admitted->front().windows.end()),
            std::vector<std::string_view>{"bar"});
  EXPECT_TRUE(admitted->front().webviews.empty());

  // Origins are compared exactly: look-alikes of our own are remote.
  for (const char* origin : {"tavro://localhost/", "TAVRO://localhost", "tavro://localhost:80",
                             "tavro://localhost.evil", "http://localhost", "null", ""}) {
    EXPECT_FALSE(check_command_permission(permissions, "configure", "bar", "bar", origin))
        << origin;
  }
  // Window labels are compared exactly too.
  for (const char* label : {"Bar", "bar ", "", "workspace2", "*"}) {
    EXPECT_FALSE(
        check_command_permission(permissions, "configure", label, label, "tavro://localhost"))
        << label;
  }
}

TEST(PermissionCheck, EveryBuiltCommandHasItsPermission) {
  const auto& permissions = test_context().permissions;
  // Every command in the built table must have a grant entry in permissions.allowed, so no command
  // is left with nobody allowed to call it.
  for (const auto& spec : command_table()) {
    EXPECT_NE(context::find_grants(permissions.allowed, spec.name), nullptr) << spec.name;
  }
}

}  // namespace
}  // namespace tavro::app
