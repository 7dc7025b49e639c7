/*
 * Keeps the cloud session in a store file, wrapped in a version 1 envelope that records the
 * normalized origin it was saved for. Each locked operation compares the page's address and the
 * envelope's origin with the origin from the current settings. A mismatch reads as no session or,
 * on a write, as SESSION_ORIGIN_MISMATCH. Plaintext copies of the envelope and session are wiped
 * once used. load_session and prune_session_for_origin run the locked work on the blocking pool.
 */
#include "store/session_store.hpp"

#include <filesystem>
#include <system_error>

#include "store/announce_update.hpp"
#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "store/json_wellformed.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/secret_bytes.hpp"
#include "tavro/common/storage_errors.hpp"
#include "tavro/common/strict_json.hpp"

namespace tavro::store {
namespace {

// Opened and written session texts hold tokens: their bytes go before the memory does.
struct WipeOnExit {
  // Holds a reference, so the guarded string must outlive the guard; only its first size() bytes
  // are wiped.
  std::string& text;
  ~WipeOnExit() { wipe_memory(text.data(), text.size()); }
};

}  // namespace

Status announce_session(app::App& app, const std::string& window_label) {
  return announce_update(app, kSessionUpdatedEvent, window_label);
}

namespace {

// The envelope's session when it fits `configured`; nothing otherwise.
std::optional<std::string> fitting_session(std::string_view text,
                                           const std::optional<std::string>& configured) {
  auto envelope = read_session_envelope(text);
  // Version, configured origin and stored origin must all match; with no configured origin, no
  // stored session is ever given out.
  if (!envelope || envelope->version != 1 || !configured ||
      envelope->supabase_origin != *configured) {
    // The rejected session holds token bytes as well, so it is wiped before being dropped.
    if (envelope) wipe_memory(envelope->session.data(), envelope->session.size());
    return std::nullopt;
  }
  return std::move(envelope->session);
}

}  // namespace

NativeError session_invalid_error() {
  return native_error("SESSION_INVALID", "Die Sitzungsdaten sind ungültig.");
}

NativeError session_origin_mismatch_error() {
  return native_error("SESSION_ORIGIN_MISMATCH",
                      "Die Sitzung gehört nicht zur aktuell konfigurierten Supabase-Adresse.");
}

std::string write_session_envelope(const SessionEnvelope& envelope) {
  // ordered_json keeps keys in the order written, so the text is always version, supabaseOrigin,
  // session.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["version"] = envelope.version;
  json["supabaseOrigin"] = envelope.supabase_origin;
  json["session"] = envelope.session;
  return json.dump();
}

std::optional<SessionEnvelope> read_session_envelope(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value) return std::nullopt;
  RecordReader reader(*value, "SessionEnvelope", {"version", "supabaseOrigin", "session"});
  SessionEnvelope envelope;
  envelope.version = reader.u8("version");
  envelope.supabase_origin = reader.string("supabaseOrigin");
  envelope.session = reader.string("session");
  if (!reader.finish()) return std::nullopt;
  return envelope;
}

Result<std::optional<std::string>> configured_cloud_origin(app::NativeState& native) {
  auto settings = native_state_error(native.settings);
  if (!settings) return std::move(settings).error();
  return normalize_origin((*settings)->supabase_url);
}

Status check_session_text(std::string_view session) {
  // Short-circuit order: size first, then depth, and the full scan last, so an oversized or deeply
  // nested text is refused before it is scanned.
  if (session.size() > kSessionLimit || json_text_nests_deeper_than(session, kSessionMaxDepth) ||
      !is_well_formed_json(session)) {
    return session_invalid_error();
  }
  return Ok{};
}

Status delete_session_file(const StoreAccess& access) {
  auto path = store_file_path(access, store_names::kSession);
  if (!path) return std::move(path).error();
  std::error_code error;
  std::filesystem::remove(*path, error);
  // std::filesystem::remove reports no error for a path that does not exist, so a missing file
  // counts as removed.
  if (error) return file_io_error();
  return Ok{};
}

Result<std::optional<std::string>> load_session_locked(
    app::NativeState& native, const StoreAccess& access,
    const std::optional<std::string>& supabase_url) {
  auto held = native_state_error(native.store_lock);
  if (!held) return std::move(held).error();
  auto configured = configured_cloud_origin(native);
  if (!configured) return std::move(configured).error();
  const auto given = supabase_url ? normalize_origin(*supabase_url) : std::nullopt;
  // The origin check comes before any file read, so a page naming another origin gets an empty
  // answer without the file being touched.
  if (!given || !*configured || *given != **configured) return std::optional<std::string>();
  auto text = read_store_file(*held, access, store_names::kSession);
  if (!text) return std::move(text).error();
  if (!*text) return std::optional<std::string>();
  WipeOnExit wipe{**text};
  return fitting_session(**text, *configured);
}

Status set_session_locked(app::NativeState& native, const StoreAccess& access,
                          const std::optional<std::string>& session,
                          const std::optional<std::string>& supabase_url,
                          const AnnounceSession& announce) {
  auto held = native_state_error(native.store_lock);
  if (!held) return std::move(held).error();
  // Signing out: without an address it always proceeds. With one, its origin must equal the
  // configured one, and a failed settings read counts as none configured. If nothing is
  // configured, an address that normalizes to nothing still matches.
  if (!session) {
    if (supabase_url) {
      const auto given = normalize_origin(*supabase_url);
      auto configured_read = configured_cloud_origin(native);
      const std::optional<std::string> configured =
          configured_read ? *configured_read : std::nullopt;
      if (given != configured) return session_origin_mismatch_error();
    }
    // announce runs while held still keeps the store lock.
    if (auto deleted = delete_session_file(access); !deleted) return deleted;
    return announce();
  }
  const auto given = supabase_url ? normalize_origin(*supabase_url) : std::nullopt;
  auto configured = configured_cloud_origin(native);
  if (!configured) return std::move(configured).error();
  if (!given || !*configured || *given != **configured) return session_origin_mismatch_error();
  std::string envelope;
  try {
    // Serializing may throw, for example for want of memory; that surfaces as NATIVE_STATE. The 1
    // is the version fitting_session requires.
    envelope = write_session_envelope({1, *given, *session});
  } catch (...) {
    return native_state_error_record();
  }
  WipeOnExit wipe{envelope};
  if (auto written = write_store_file(*held, access, store_names::kSession, envelope); !written) {
    return written;
  }
  return announce();
}

Result<bool> prune_session_locked(app::NativeState& native, const StoreAccess& access) {
  auto held = native_state_error(native.store_lock);
  if (!held) return std::move(held).error();
  auto configured = configured_cloud_origin(native);
  if (!configured) return std::move(configured).error();
  auto text = read_store_file(*held, access, store_names::kSession);
  if (!text) return std::move(text).error();
  if (!*text) return false;
  WipeOnExit wipe{**text};
  // A session that still fits the configured origin stays in its file; only its extracted copy is
  // wiped.
  if (auto kept = fitting_session(**text, *configured)) {
    wipe_memory(kept->data(), kept->size());
    return false;
  }
  if (auto deleted = delete_session_file(access); !deleted) return std::move(deleted).error();
  return true;
}

Result<std::optional<std::string>> load_session(app::App& app,
                                                const std::optional<std::string>& supabase_url) {
  // Captures by reference; run_blocking_call waits for the result before load_session returns.
  return run_blocking_call(app, [&app, &supabase_url]() -> Result<std::optional<std::string>> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    auto* native = app.state<app::NativeState>();
    return load_session_locked(*native, store->access, supabase_url);
  });
}

Status prune_session_for_origin(app::App& app, const std::string& window_label) {
  auto pruned = run_blocking_call(app, [&app]() -> Result<bool> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    return prune_session_locked(*app.state<app::NativeState>(), store->access);
  });
  if (!pruned) return std::move(pruned).error();
  // Only an actual deletion is announced, after prune_session_locked has released the store lock.
  if (!*pruned) return Ok{};
  return announce_session(app, window_label);
}

}  // namespace tavro::store
