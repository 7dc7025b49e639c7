// A wired-up application over the fake platform and the fake desktop facilities, with both
// windows on one monitor, for the window tests.
#pragma once

#include <memory>
#include <thread>

#include "lib/command_test_support.hpp"
#include "lib/native_state.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "windows/bar_placement.hpp"
#include "windows/hit_regions.hpp"
#include "windows/shortcuts.hpp"

namespace tavro::windows::testing {

inline platform::Monitor monitor(std::uint32_t width, std::uint32_t height, double scale,
                                 std::int32_t work_top = 0) {
  platform::Monitor m;
  m.size = {width, height};
  m.work_position = {0, work_top};
  m.work_size = {width, height - static_cast<std::uint32_t>(work_top)};
  m.scale = scale;
  return m;
}

struct WindowApp {
  WindowApp() : channel(runtime), desktop(channel.platform) {
    reset_notch_for_test();
    desktop.register_in(channel.app);
    desktop.screens->set_monitors({monitor(1280, 1024, 1)});
    channel.app.manage(state);
    channel.app.manage(std::make_shared<WidgetState>(default_hit_region(false, {})));
    channel.app.manage(std::make_shared<ShortcutRegistry>());
    channel.install();
  }
  ~WindowApp() { reset_notch_for_test(); }

  platform::FakePlatform& fake() { return channel.platform; }
  app::App& app() { return channel.app; }
  std::vector<platform::EmittedEvent> events(const std::string& label) {
    fake().pump();
    return fake().events(label);
  }
  // Sends a command and waits for its answer (task commands run on the manual runtime).
  std::shared_ptr<platform::ReplyProbe> call(const std::string& window, const std::string& command,
                                             platform::Json args = platform::Json::object()) {
    auto probe = fake().send_command(window, command, nlohmann::json::parse(args.dump()));
    // Tasks run on a thread of their own, so work they hand to the main thread gets pumped.
    std::thread worker([this] { runtime.run_all(); });
    fake().pump_until([&] { return probe->answered(); });
    worker.join();
    return probe;
  }

  app::testing::ManualRuntime runtime;
  app::testing::Channel channel;
  platform::FakeDesktop desktop;
  std::shared_ptr<app::NativeState> state = std::make_shared<app::NativeState>();
};

}  // namespace tavro::windows::testing
