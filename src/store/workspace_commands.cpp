/*
 * Turns the page's workspace commands into calls on workspace_draft. Arguments are read and
 * checked on the calling thread. The store work then runs on the blocking pool through
 * run_blocking_call, which reaches the store through app_store. load_workspace answers the whole
 * draft or, given a since revision, the changes from it. save_workspace stores a whole text or
 * applies one patch against an expected revision.
 */
#include "store/workspace_commands.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "store/announce_update.hpp"
#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "store/workspace_draft.hpp"

namespace tavro::store {
namespace {

// The draft stays where the command layer parsed it (it lives as long as the request), so a
// draft of tens of megabytes is not copied before it is sealed.
app::ReadResult<std::string_view> read_text_in_place(const nlohmann::json& value) {
  // The view points into the parsed arguments and must not be kept past the call.
  if (!value.is_string()) return app::expected("a string", value);
  return std::string_view(value.get_ref<const std::string&>());
}

app::ReadResult<DraftPatch> read_patch(const nlohmann::json& value) {
  // count accepts only a non-negative integer member, so "at": -1 or "at": 1.5 is refused.
  const auto count = [](const nlohmann::json& object, const char* key) -> const nlohmann::json* {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) {
      return nullptr;
    }
    return &*found;
  };
  if (!value.is_object()) return app::expected("a patch {at, remove, insert}", value);
  const auto* at = count(value, "at");
  const auto* remove = count(value, "remove");
  const auto insert = value.find("insert");
  if (at == nullptr || remove == nullptr || insert == value.end() || !insert->is_string()) {
    return app::expected("a patch {at, remove, insert}", value);
  }
  // Both counts were checked non-negative, so the cast to unsigned keeps their value.
  return DraftPatch{static_cast<std::uint64_t>(at->get<std::int64_t>()),
                    static_cast<std::uint64_t>(remove->get<std::int64_t>()),
                    insert->get<std::string>()};
}

platform::Json changes_reply(DraftChanges changes) {
  platform::Json reply = platform::Json::object();
  reply["revision"] = std::move(changes.revision);
  // A text reply carries no patches; the page takes the whole text instead.
  if (changes.text) {
    reply["text"] = std::move(*changes.text);
    return reply;
  }
  platform::Json patches = platform::Json::array();
  // Patches go out in the order load_draft_changes collected them, oldest first, so the page can
  // apply them in turn.
  for (auto& patch : changes.patches) {
    patches.push_back(
        {{"at", patch.at}, {"remove", patch.remove}, {"insert", std::move(patch.insert)}});
  }
  reply["patches"] = std::move(patches);
  return reply;
}

}  // namespace

app::CommandOutcome load_workspace(app::CommandCall& call) {
  auto since = call.args().optional<std::string>("since");
  if (!since) return std::move(since).rejection();
  app::App& app = call.app();
  if (since->has_value()) {
    const std::string& revision = **since;
    // References to app and revision stay valid because run_blocking_call waits for the work.
    auto changes = run_blocking_call(app, [&]() -> Result<std::optional<DraftChanges>> {
      auto store = app_store(app);
      if (!store) return std::move(store).error();
      return load_draft_changes(store->lock, store->access, revision);
    });
    if (!changes) return std::move(changes).error();
    // No draft stored answers null, with or without since.
    if (!changes->has_value()) return platform::Json(nullptr);
    return changes_reply(std::move(**changes));
  }
  auto loaded = run_blocking_call(app, [&app]() -> Result<std::optional<std::string>> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    return load_draft(store->lock, store->access);
  });
  if (!loaded) return std::move(loaded).error();
  if (!loaded->has_value()) return platform::Json(nullptr);
  return platform::Json(std::move(**loaded));
}

AnnounceSave announce_workspace_saved(app::App& app, std::string window_label) {
  // app is captured by reference and window_label by copy, so the returned function must not
  // outlive app.
  return [&app, window_label = std::move(window_label)]() -> Status {
    return announce_update(app, kWorkspaceUpdatedEvent, window_label);
  };
}

void read_workspace_ahead(app::App& app) {
  // Not waited for; an unreachable store or a failed read is left for the first load to meet.
  app.runtime().spawn_blocking([&app] {
    if (auto store = app_store(app)) read_draft_ahead(store->lock, store->access);
  });
}

app::CommandOutcome save_workspace(app::CommandCall& call) {
  auto patch = call.args().optional("patch", read_patch);
  if (!patch) return std::move(patch).rejection();
  std::optional<std::string_view> data;
  if (!patch->has_value()) {
    // data is read only when no patch is given; if both are sent, the patch wins and data is
    // ignored.
    auto given = call.args().required("data", read_text_in_place);
    if (!given) return std::move(given).rejection();
    data = *given;
  }
  auto expected_hash = call.args().optional<std::string>("expectedHash");
  if (!expected_hash) return std::move(expected_hash).rejection();
  // Only a whole text is checked here; a patch is checked against the stored text inside
  // save_draft_patch.
  if (data) {
    if (auto checked = check_draft(*data); !checked) return std::move(checked).error();
  }
  // A patch changes a stored draft: without its revision there is nothing to change.
  if (patch->has_value() && !expected_hash->has_value()) return workspace_conflict_error();

  app::App& app = call.app();
  const std::string window_label = call.window_label();
  // expected refers into the parsed arguments; the blocking call below is waited for, so it is
  // still valid when the work runs.
  const std::optional<std::string>& expected = *expected_hash;
  return app::outcome_of(run_blocking_call(app, [&]() -> Result<std::string> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    const AnnounceSave announce = announce_workspace_saved(app, window_label);
    if (patch->has_value()) {
      return save_draft_patch(store->lock, store->access, **patch, *expected, announce);
    }
    return save_draft(store->lock, store->access, *data, expected, announce);
  }));
}

}  // namespace tavro::store
