/*
 * Sends one store-change event, tagged with the label of the window that made the change, to every
 * window.
 */
#include "store/announce_update.hpp"

#include "tavro/common/native_error.hpp"

namespace tavro::store {

Status announce_update(app::App& app, std::string_view event, const std::string& window_label) {
  try {
    platform::Json payload = platform::Json::object();
    payload["windowLabel"] = window_label;
    app.platform().emit_to_all(std::string(event), payload.dump());
  } catch (...) {
    return native_state_error_record();
  }
  return Ok{};
}

}  // namespace tavro::store
