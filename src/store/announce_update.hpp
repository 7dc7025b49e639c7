// Telling every window that one of them changed a stored file.
#pragma once

#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "tavro/common/result.hpp"

namespace tavro::store {

// Sends `event` with {"windowLabel"} to every window. Fire-and-forget: the platform queues the
// event, so sending it under the store lock never waits on the main thread.
Status announce_update(app::App& app, std::string_view event, const std::string& window_label);

}  // namespace tavro::store
