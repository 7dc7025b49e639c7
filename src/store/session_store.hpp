// The cloud session, kept sealed in "session.enc" and bound to the login origin it was stored
// for, so a session made for one server is never handed to, or used against, another.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "lib/native_state.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/store_file.hpp"

namespace tavro::store {

inline constexpr std::size_t kSessionLimit = 32'768;
inline constexpr std::size_t kSessionMaxDepth = 127;
inline constexpr std::string_view kSessionUpdatedEvent = "tavro:session-updated";

NativeError session_invalid_error();
NativeError session_origin_mismatch_error();

// The sealed plaintext: {"version":1,"supabaseOrigin":...,"session":"<text>"}.
struct SessionEnvelope {
  std::uint8_t version = 1;
  std::string supabase_origin;
  std::string session;
};
std::string write_session_envelope(const SessionEnvelope& envelope);
// Exactly the three keys (or the array of their values); nothing for anything else.
std::optional<SessionEnvelope> read_session_envelope(std::string_view text);

// The ASCII origin of the configured login address; nothing when none is configured or it is
// not a public https address. NATIVE_STATE for a broken settings lock.
Result<std::optional<std::string>> configured_cloud_origin(app::NativeState& native);

// At most 32,768 bytes and one JSON value nested at most 127 deep: else SESSION_INVALID.
Status check_session_text(std::string_view session);

// Sends "tavro:session-updated" {"windowLabel"} to every window; NATIVE_STATE when it cannot.
Status announce_session(app::App& app, const std::string& window_label);

// Told, under the store lock, that the session changed.
using AnnounceSession = std::function<Status()>;

// The store operations, each under the store lock. `supabase_url` is the page's address.
Result<std::optional<std::string>> load_session_locked(
    app::NativeState& native, const StoreAccess& access,
    const std::optional<std::string>& supabase_url);
Status set_session_locked(app::NativeState& native, const StoreAccess& access,
                          const std::optional<std::string>& session,
                          const std::optional<std::string>& supabase_url,
                          const AnnounceSession& announce);
// True when it deleted the file (the caller then announces it, outside the lock).
Result<bool> prune_session_locked(app::NativeState& native, const StoreAccess& access);

// Removes "session.enc"; a missing file counts as removed. FILE_IO otherwise.
Status delete_session_file(const StoreAccess& access);

// The same for the application, on the blocking pool: the stored session for the configured
// login origin, when `supabase_url` names that origin.
Result<std::optional<std::string>> load_session(app::App& app,
                                                const std::optional<std::string>& supabase_url);

// Drops a stored session that belongs to no longer configured login origin and then tells
// every window, naming `window_label`. Called by `configure` once the new settings are in place.
Status prune_session_for_origin(app::App& app, const std::string& window_label);

}  // namespace tavro::store
