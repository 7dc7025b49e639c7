#include "store/workspace_commands.hpp"

#include <exception>
#include <string>
#include <string_view>

#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "store/workspace_draft.hpp"

namespace tavro::store {
namespace {

// The draft stays where the command layer parsed it (it lives as long as the request), so a
// draft of tens of megabytes is not copied before it is sealed.
app::ReadResult<std::string_view> read_text_in_place(const nlohmann::json& value) {
  if (!value.is_string()) return app::expected("a string", value);
  return std::string_view(value.get_ref<const std::string&>());
}

}  // namespace

app::CommandOutcome load_workspace(app::CommandCall& call) {
  app::App& app = call.app();
  auto loaded = run_blocking_call(app, [&app]() -> Result<std::optional<std::string>> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    return load_draft(store->lock, store->access);
  });
  if (!loaded) return std::move(loaded).error();
  if (!loaded->has_value()) return platform::Json(nullptr);
  return platform::Json(std::move(**loaded));
}

app::CommandOutcome save_workspace(app::CommandCall& call) {
  auto data = call.args().required("data", read_text_in_place);
  if (!data) return std::move(data).rejection();
  auto expected_hash = call.args().optional<std::string>("expectedHash");
  if (!expected_hash) return std::move(expected_hash).rejection();

  if (auto checked = check_draft(*data); !checked) return std::move(checked).error();

  app::App& app = call.app();
  const std::string window_label = call.window_label();
  const std::string_view text = *data;
  const std::optional<std::string>& expected = *expected_hash;
  return app::outcome_of(run_blocking_call(app, [&]() -> Result<std::string> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    const AnnounceSave announce = [&]() -> Status {
      try {
        platform::Json payload = platform::Json::object();
        payload["windowLabel"] = window_label;
        app.platform().emit_to_all(std::string(kWorkspaceUpdatedEvent), payload.dump());
      } catch (...) {
        return native_state_error_record();
      }
      return Ok{};
    };
    return save_draft(store->lock, store->access, text, expected, announce);
  }));
}

}  // namespace tavro::store
