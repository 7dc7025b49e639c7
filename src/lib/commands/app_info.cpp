/*
 * Answers app_info with the configured version, build OS and architecture, the language ("en" when
 * English, otherwise "de"), and whether autostart launched the program.
 */
#include "lib/commands/app_info.hpp"

#include "tavro/common/build_info.hpp"
#include "tavro/common/language.hpp"
#include "windows/launch.hpp"

namespace tavro::app::commands {

CommandOutcome app_info(CommandCall& call) {
  platform::Json reply;
  reply["version"] = call.context().config.version;
  reply["os"] = std::string(build_info::kOs);
  reply["arch"] = std::string(build_info::kArch);
  reply["locale"] = is_english() ? "en" : "de";
  reply["autostarted"] = windows::launched_by_autostart(call.app());
  return reply;
}

}  // namespace tavro::app::commands
