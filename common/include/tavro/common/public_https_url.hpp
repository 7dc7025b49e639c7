// The one rule for every cloud and update address the native side accepts: an absolute https
// URL of a public server, without credentials, query, fragment or a port other than 443; and
// the ASCII origin form in which such addresses are compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tavro/common/bridge/web_url.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro {

namespace codes {
inline constexpr std::string_view kHttpsRequired = "HTTPS_REQUIRED";
inline constexpr std::string_view kHttpsRequiredMessage =
    "Konfiguriere eine öffentliche HTTPS-Adresse ohne Zugangsdaten, Query oder Fragment.";
inline constexpr std::string_view kNativeOriginMismatch = "NATIVE_ORIGIN_MISMATCH";
inline constexpr std::string_view kNativeOriginMismatchMessage =
    "Die Cloud-Adresse wurde in einem anderen Fenster geändert. Lade die aktuelle "
    "Konfiguration vor dieser Anfrage.";
}  // namespace codes

NativeError https_required_error();

// The empty text is accepted: it stands for an address that is not configured, and each
// caller decides what that means. Every refusal is HTTPS_REQUIRED.
Status check_public_https_url(std::string_view text);

// The same rule on a URL that is already parsed.
bool is_public_https_url(const WebUrl& url);

// Scheme, "://", the host as parsed, and ":port" only for a port other than the default.
std::string ascii_origin(const WebUrl& url);

// Absent for the empty text and for every text the rule refuses; else its ASCII origin.
std::optional<std::string> normalize_origin(std::string_view text);

// Accepted only when `expected` is present and byte for byte the ASCII origin of `target`;
// otherwise NATIVE_ORIGIN_MISMATCH. Catches a page that computed its request against an
// address another window has changed since.
Status check_expected_origin(const WebUrl& target, const std::optional<std::string>& expected);

}  // namespace tavro
