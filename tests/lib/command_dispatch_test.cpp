// The command channel as a page meets it: the exact rejection texts, and where and when each
// kind of command answers.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "lib/command_table.hpp"
#include "lib/command_test_support.hpp"
#include "lib/dispatcher.hpp"
#include "lib/running_work.hpp"

namespace tavro::app {
namespace {

using platform::Json;
using Args = nlohmann::json;  // what a page sends
using testing::Channel;
using testing::ManualRuntime;

// g_body_runs is reset in SetUp, but g_body_on_main is not, so it holds what the last body that
// set it saw.
std::atomic<int> g_body_runs{0};
std::atomic<bool> g_body_on_main{false};
// The running commands a task body saw while it ran.
std::string g_running_seen;

// Stand-ins under real command names (so the permission data admits them), each reading its
// arguments the way a real command does.
CommandOutcome echo_url(CommandCall& call) {
  ++g_body_runs;
  g_body_on_main = call.app().platform().on_main_thread();
  // A missing key, a non-object payload or a wrong type all come back as a failed result;
  // rejection() turns its message into the command's answer, as the text cases below show.
  auto url = call.args().required<std::string>("url");
  if (!url) return std::move(url).rejection();
  return Json(*url);
}

CommandOutcome read_enabled(CommandCall& call) {
  ++g_body_runs;
  auto enabled = call.args().required<bool>("enabled");
  if (!enabled) return std::move(enabled).rejection();
  return nullptr;  // a body without a result resolves with null
}

CommandOutcome broken_state(CommandCall&) {
  ++g_body_runs;
  // The NativeError record becomes a rejected answer carrying its code and message (see the
  // configure case).
  return native_state_error_record();
}

CommandOutcome save_text(CommandCall& call) {
  ++g_body_runs;
  g_body_on_main = call.app().platform().on_main_thread();
  // Records the running-work text while the body runs, when the app manages a RunningWork.
  if (auto* running = call.app().state<RunningWork>()) g_running_seen = running->text();
  auto text = call.args().required<std::string>("text");
  if (!text) return std::move(text).rejection();
  // An absent or null optional key gives an empty value that value_or(0) turns into revision 0; a
  // wrong type still rejects.
  auto revision = call.args().optional<std::uint32_t>("expectedRevision");
  if (!revision) return std::move(revision).rejection();
  return Json{{"text", *text}, {"revision", revision->value_or(0)}};
}

CommandOutcome throws(CommandCall&) {
  ++g_body_runs;
  // The exception rejects this request with a NATIVE_STATE record and leaves other queued tasks to
  // run.
  throw std::runtime_error("body failed");
}

// These names are ones the permission data admits, so the bodies can be reached at all.
constexpr std::array kTable{
    CommandSpec{"configure", RunMode::kAtOnce, &broken_state},
    CommandSpec{"start_task", RunMode::kTask, &throws},
    CommandSpec{"open_external", RunMode::kAtOnce, &echo_url},
    CommandSpec{"set_autostart", RunMode::kAtOnce, &read_enabled},
    CommandSpec{"save_workspace", RunMode::kTask, &save_text},
};
// A compile-time check that the table keeps the order is_lookup_ordered demands; reordering the
// entries without keeping it breaks the build.
static_assert(is_lookup_ordered(kTable));

struct TextCase {
  const char* name;
  const char* window;
  std::string command;
  platform::CommandPayload payload;
  bool ok;
  Json value;
};

class CommandDispatchTest : public ::testing::Test {
 protected:
  // The counter is reset per test because globals outlive each fixture.
  void SetUp() override {
    g_body_runs = 0;
    channel.install(kTable);
  }
  ManualRuntime runtime;
  Channel channel{runtime};
};

TEST_F(CommandDispatchTest, AnswersWithTheChannelsExactTexts) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // A name that is permitted but has no table entry answers "not found" in the workspace, while
  // the same name from the bar is refused by the ACL first.
  const std::vector<TextCase> cases = {
      {"unknown name keeps the name as sent", "workspace", "App_info", Args::object(), false,
       "Command App_info not found"},
      {"trailing blank is another name", "workspace", "app_info ", Args::object(), false,
       "Command app_info  not found"},
      {"permitted but not built", "workspace", "updater_status", Args::object(), false,
       "Command updater_status not found"},
      {"workspace-only command from the bar", "bar", "updater_status", Args::object(), false,
       "Command updater_status not allowed by ACL"},
      {"framework command nobody grants", "workspace", "plugin:event|emit", Args::object(), false,
       "Command plugin:event|emit not allowed by ACL"},
      {"missing key", "workspace", "open_external", Args::object(), false,
       "command open_external missing required key url"},
      {"arguments not an object", "workspace", "open_external", Args::array({"x"}), false,
       "command open_external missing required key url"},
      {"wrong type", "workspace", "open_external", Args{{"url", 5}}, false,
       "invalid args `url` for command `open_external`: expected a string, found an integer"},
      {"null for a required key", "workspace", "open_external", Args{{"url", nullptr}}, false,
       "invalid args `url` for command `open_external`: expected a string, found null"},
      {"bytes payload", "bar", "open_external", bytes, false,
       "command open_external expected a value for key url but the IPC call used a bytes "
       "payload"},
      {"boolean argument", "bar", "set_autostart", Args{{"enabled", "yes"}}, false,
       "invalid args `enabled` for command `set_autostart`: expected a boolean, found a string"},
      {"unknown keys are ignored", "bar", "open_external",
       Args{{"url", "https://example.org"}, {"extra", 1}}, true, "https://example.org"},
      {"no result resolves with null", "bar", "set_autostart", Args{{"enabled", true}}, true,
       nullptr},
      {"a body's NativeError", "bar", "configure", Args::object(), false,
       Json{{"code", "NATIVE_STATE"},
            {"message", "Der native Zustand ist gerade nicht verfügbar."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The payload is either JSON arguments or raw bytes; the bytes case gets its own refusal text.
    auto answer = channel.platform.send_command(c.window, c.command, c.payload);
    ASSERT_TRUE(answer->answered());
    EXPECT_EQ(answer->ok(), c.ok);
    EXPECT_EQ(answer->value(), c.value);
  }
}

// At-once bodies run inside send_command on the main thread and leave nothing queued in the
// runtime.
TEST_F(CommandDispatchTest, AtOnceCommandsAnswerOnTheMainThreadBeforeTheDispatcherReturns) {
  auto answer = channel.platform.send_command("workspace", "open_external",
                                              Args{{"url", "https://example.org"}});
  EXPECT_TRUE(answer->answered());
  EXPECT_TRUE(answer->answered_on_main_thread());
  EXPECT_TRUE(g_body_on_main);
  EXPECT_EQ(runtime.pending(), 0u);
}

TEST_F(CommandDispatchTest, TaskCommandsAnswerOnlyAfterTheRuntimeRanThem) {
  // Argument errors included: they are found inside the task.
  auto good = channel.platform.send_command("bar", "save_workspace",
                                            Args{{"text", "draft"}, {"expectedRevision", 4}});
  auto bad = channel.platform.send_command("bar", "save_workspace", Args{{"text", 1}});
  auto optional_null = channel.platform.send_command(
      "bar", "save_workspace", Args{{"text", "x"}, {"expectedRevision", nullptr}});
  // Even the call with a wrongly typed argument is unanswered here, since arguments are read only
  // inside the task.
  EXPECT_FALSE(good->answered());
  EXPECT_FALSE(bad->answered());
  EXPECT_EQ(g_body_runs, 0);
  // All three sends are queued and none has run yet.
  EXPECT_EQ(runtime.pending(), 3u);

  runtime.run_all();
  ASSERT_TRUE(good->answered());
  EXPECT_FALSE(good->answered_on_main_thread());
  EXPECT_EQ(good->value(), (Json{{"text", "draft"}, {"revision", 4}}));
  ASSERT_TRUE(bad->answered());
  EXPECT_EQ(
      bad->value(),
      "invalid args `text` for command `save_workspace`: expected a string, found an integer");
  // A null optional key reads as absent, so the revision becomes 0 instead of a type error.
  EXPECT_EQ(optional_null->value(), (Json{{"text", "x"}, {"revision", 0}}));
}

// An end that cannot wait for the runtime names what still runs there.
TEST_F(CommandDispatchTest, TaskCommandsCountAsRunningWhileTheyRun) {
  auto& running = channel.app.manage(std::make_shared<RunningWork>());
  auto first = channel.platform.send_command("bar", "save_workspace", Args{{"text", "a"}});
  // A queued task is not yet running, so the text stays empty until the runtime picks it up.
  EXPECT_EQ(running.text(), "");  // queued, not running
  runtime.run_all();
  EXPECT_TRUE(first->answered());
  // While its body ran, save_workspace was listed; once it finished, the entry was gone again.
  EXPECT_EQ(g_running_seen, "save_workspace");
  EXPECT_EQ(running.text(), "");
  // An Entry lists its name for as long as it lives; the optional lets the test end this one early
  // with reset().
  std::optional<RunningWork::Entry> dialog(std::in_place, running, "pick_files");
  {
    RunningWork::Entry load(running, "load_workspace");
    RunningWork::Entry second(running, "pick_files");
    // The names come out not in the order they were entered here, and a repeated name shows its
    // count.
    EXPECT_EQ(running.text(), "load_workspace,pick_files×2");
  }
  // With one pick_files left, its count drops and the ×2 suffix disappears.
  EXPECT_EQ(running.text(), "pick_files");
  dialog.reset();
  EXPECT_EQ(running.text(), "");
}

TEST_F(CommandDispatchTest, ABodyThatThrowsRejectsItsRequestAndSparesTheOthers) {
  auto failing = channel.platform.send_command("bar", "start_task");
  auto other = channel.platform.send_command("bar", "save_workspace", Args{{"text", "t"}});
  // Both tasks run in one run_all; the throwing body does not stop the one after it.
  runtime.run_all();
  ASSERT_TRUE(failing->answered());
  EXPECT_FALSE(failing->ok());
  EXPECT_EQ(failing->value()["code"], "NATIVE_STATE");
  EXPECT_TRUE(other->ok());
}

TEST_F(CommandDispatchTest, RefusedAndUnknownCommandsRunNoCode) {
  // Four refused calls: the bar lacking permission, a call from a foreign origin passed as the
  // fourth argument, a window the Channel never created, and a name differing only in case.
  channel.platform.send_command("bar", "updater_status");
  channel.platform.send_command("workspace", "open_external", Args{{"url", "x"}},
                                "https://attacker.example");
  channel.platform.send_command("settings", "open_external", Args{{"url", "x"}});
  channel.platform.send_command("workspace", "Open_external", Args{{"url", "x"}});
  runtime.run_all();
  EXPECT_EQ(g_body_runs, 0);
}

TEST(CommandDispatchSafety, ACommandMissingFromThePermissionDataIsRefusedNotOpen) {
  // Static so the captureless lambda, which becomes the body in a constexpr table, can reach it.
  static int runs = 0;
  static constexpr std::array kUnlisted{
      CommandSpec{"unlisted_command", RunMode::kAtOnce, [](CommandCall&) -> CommandOutcome {
                    ++runs;
                    return nullptr;
                  }}};
  ManualRuntime runtime;
  Channel channel(runtime);
  channel.install(kUnlisted);
  auto answer = channel.platform.send_command("workspace", "unlisted_command");
  // A name missing from the permission data gets the ACL refusal, not "not found", and its body
  // never runs.
  EXPECT_EQ(answer->value(), "Command unlisted_command not allowed by ACL");
  EXPECT_EQ(runs, 0);
}

TEST(CommandDispatchThreads, TaskCommandsRunOnTheThreadRuntime) {
  // Unlike the manual runtime, this one runs tasks on its own threads; pump_until keeps the main
  // thread serving until the answer arrives or it gives up and returns false.
  auto runtime = make_thread_runtime();
  Channel channel(*runtime);
  channel.install(kTable);
  auto answer = channel.platform.send_command("workspace", "save_workspace", Args{{"text", "t"}});
  ASSERT_TRUE(channel.platform.pump_until([&] { return answer->answered(); }));
  EXPECT_TRUE(answer->ok());
  EXPECT_FALSE(answer->answered_on_main_thread());
  // save_text ran off the main thread, so it recorded false.
  EXPECT_FALSE(g_body_on_main);
}

TEST(CommandLookup, FindsExactNamesOnly) {
  const auto table = command_table();
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(is_lookup_ordered(table));
  // Each name must find its own entry, compared by address, so duplicate names would fail here.
  for (const auto& spec : table) EXPECT_EQ(find_command(table, spec.name), &spec);
  // Near misses (shorter, longer, other case, other separator, leading blank, empty) must all
  // miss.
  for (std::string_view name : {"", "app_inf", "app_infoo", "APP_INFO", "app-info", " app_info"}) {
    EXPECT_EQ(find_command(table, name), nullptr) << name;
  }
  // The 9-character view with a trailing NUL must not match the 8-character name, so the lookup
  // compares full lengths and not C strings.
  EXPECT_EQ(find_command(table, std::string_view("app_info\0", 9)), nullptr);
}

}  // namespace
}  // namespace tavro::app
