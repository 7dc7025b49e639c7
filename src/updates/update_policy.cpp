/*
 * Applies the update rules that sit around the network work. updater_config turns the "updater"
 * JSON entry into an UpdaterConfig, refusing unsafe flags, a bad public key and endpoints that are
 * not public https URLs, and records each endpoint's distinct origin; check_update_source later
 * accepts a URL only when its origin is among those. check_update_fresh ties an install to a
 * recent check of the same id, and begin_update_action hands out an UpdateActionGuard so only one
 * action runs at a time.
 */
#include "updates/update_policy.hpp"

#include <algorithm>

#include "tavro/common/base64.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/utf8.hpp"
#include "tavro/common/uuid.hpp"
#include "updates/update_errors.hpp"

namespace tavro::updates {

namespace {

// Caps on the configuration: at most three endpoints, plus byte limits on the encoded key and on
// each endpoint URL, checked before anything is decoded or parsed.
constexpr std::size_t kMaxEndpoints = 3;
constexpr std::size_t kMaxPublicKeyBytes = 8192;
constexpr std::size_t kMaxEndpointBytes = 2048;

// True when the flag's value, or `missing` when the key is absent, equals `wanted`; get<bool>
// throws on a non-boolean, so the type check in updater_config must run before this is called.
bool flag_is(const nlohmann::ordered_json& entry, std::string_view key, bool wanted, bool missing) {
  const auto it = entry.find(key);
  const bool value = it == entry.end() ? missing : it->get<bool>();
  return value == wanted;
}

}  // namespace

Status require_workspace_window(std::string_view window_label) {
  if (window_label != "workspace") return errors::denied();
  return Ok{};
}

Result<std::optional<UpdaterConfig>> updater_config(const nlohmann::ordered_json* entry) {
  if (entry == nullptr) return std::optional<UpdaterConfig>();
  // Read as the updater's configuration: an object whose known members have their types.
  if (!entry->is_object()) return errors::config_invalid();
  for (const char* key :
       {"dangerousInsecureTransportProtocol", "dangerousAcceptInvalidCerts",
        "dangerousAcceptInvalidHostnames", "requireSignedVersion", "allowDowngrades"}) {
    if (auto it = entry->find(key); it != entry->end() && !it->is_boolean()) {
      return errors::config_invalid();
    }
  }
  const auto endpoints_it = entry->find("endpoints");
  const auto pubkey_it = entry->find("pubkey");
  const auto windows_it = entry->find("windows");
  if ((endpoints_it != entry->end() && !endpoints_it->is_array()) ||
      (pubkey_it != entry->end() && !pubkey_it->is_string()) ||
      (windows_it != entry->end() && !windows_it->is_object())) {
    return errors::config_invalid();
  }
  UpdaterConfig config;
  if (endpoints_it != entry->end()) {
    for (const auto& endpoint : *endpoints_it) {
      if (!endpoint.is_string()) return errors::config_invalid();
      config.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  const std::string pubkey = pubkey_it == entry->end() ? "" : pubkey_it->get<std::string>();

  // requireSignedVersion must be present and true: absent reads as false, which equals the refused
  // value, while the other flags are refused only when explicitly true.
  if (flag_is(*entry, "dangerousInsecureTransportProtocol", true, false) ||
      flag_is(*entry, "dangerousAcceptInvalidCerts", true, false) ||
      flag_is(*entry, "dangerousAcceptInvalidHostnames", true, false) ||
      flag_is(*entry, "requireSignedVersion", false, false) ||
      flag_is(*entry, "allowDowngrades", true, false)) {
    return errors::config_invalid();
  }
  // No endpoints with a blank key means not configured; a key without endpoints is half a
  // configuration and is refused.
  if (config.endpoints.empty()) {
    if (trim_white_space(pubkey).empty()) return std::optional<UpdaterConfig>();
    return errors::config_invalid();
  }
  if (config.endpoints.size() > kMaxEndpoints || pubkey.empty() ||
      pubkey.size() > kMaxPublicKeyBytes) {
    return errors::config_invalid();
  }
  // The key is base64 of the minisign public key text, which must be valid UTF-8 before it is
  // parsed.
  const auto key_bytes = base64_decode(pubkey);
  if (!key_bytes) return errors::config_invalid();
  const std::string key_text(key_bytes->begin(), key_bytes->end());
  if (!is_valid_utf8(key_text)) return errors::config_invalid();
  const auto key = minisign::parse_public_key(key_text);
  if (!key) return errors::config_invalid();
  config.public_key = *key;

  // check_update_endpoint has parsed this same text, so *url is set below; origins keep first-seen
  // order without repeats, so two endpoints on one host give one origin.
  for (const auto& endpoint : config.endpoints) {
    if (!check_update_endpoint(endpoint)) return errors::config_invalid();
    const auto url = parse_http_url(endpoint);
    const std::string origin = ascii_origin(*url);
    if (!url_in_list(origin, config.origins)) config.origins.push_back(origin);
  }
  return std::optional<UpdaterConfig>(std::move(config));
}

Status check_update_endpoint(std::string_view url_text) {
  if (url_text.size() > kMaxEndpointBytes) return errors::config_invalid();
  const auto url = parse_http_url(url_text);
  if (!url || url->scheme != "https" || !url->username.empty() || !url->password.empty() ||
      url->fragment.has_value()) {
    return errors::config_invalid();
  }
  if (!check_public_https_url(ascii_origin(*url))) return errors::config_invalid();
  return Ok{};
}

bool url_in_list(std::string_view origin, const std::vector<std::string>& origins) {
  return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

Status check_update_source(const std::vector<std::string>& origins, std::string_view url_text) {
  if (Status endpoint = check_update_endpoint(url_text); !endpoint) return endpoint;
  const auto url = parse_http_url(url_text);
  if (!url_in_list(ascii_origin(*url), origins)) return errors::source_denied();
  return Ok{};
}

// An age equal to kCheckFreshFor (900 s) still passes; an id that is not a UUID is refused even
// when it matches the stored one.
Status check_update_fresh(std::string_view sent_id, std::string_view stored_id,
                          std::chrono::nanoseconds age) {
  if (!parse_uuid(sent_id) || sent_id != stored_id || age > kCheckFreshFor) {
    return errors::stale();
  }
  return Ok{};
}

// Only the caller that swaps false to true gets a guard; any other caller sees true and gets
// UPDATE_BUSY until that guard is destroyed.
Result<UpdateActionGuard> begin_update_action(std::atomic<bool>& busy) {
  bool expected = false;
  if (!busy.compare_exchange_strong(expected, true)) return errors::busy();
  return UpdateActionGuard(busy);
}

}  // namespace tavro::updates
