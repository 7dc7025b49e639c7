/*
 * Checks around the cloud bootstrap exchange. bootstrap_config_url turns a typed address into its
 * "/v1/config" address. judge_bootstrap_head judges status, content type and stated length before
 * any body arrives; run_bootstrap hands it to CollectingSink, which calls it from on_head.
 * check_bootstrap_body then checks the whole gathered body. The error builders give each refusal
 * its code and German sentence.
 */
#include "cloud/bootstrap.hpp"

#include "store/json_wellformed.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/strict_json.hpp"
#include "tavro/common/utf8.hpp"
#include "tavro/common/web_url_serialize.hpp"

namespace tavro::cloud {

namespace errors {
// Returned by read_cloud_bootstrap for any window other than "workspace".
NativeError bootstrap_denied() {
  return native_error("BOOTSTRAP_DENIED",
                      "Die Cloud-Einrichtung ist nur im Arbeitsbereich verfügbar.");
}
NativeError bootstrap_origin_required() {
  return native_error("BOOTSTRAP_ORIGIN_REQUIRED",
                      "Gib die öffentliche Cloud-Adresse ohne zusätzlichen Pfad ein.");
}
NativeError bootstrap_redirect() {
  return native_error(
      "BOOTSTRAP_REDIRECT",
      "Die Cloud-Adresse darf die Einrichtung nicht an einen anderen Ort umleiten.");
}
NativeError bootstrap_content_type() {
  return native_error("BOOTSTRAP_CONTENT_TYPE",
                      "Die Cloud-Einrichtung erwartet eine JSON-Antwort.");
}
NativeError bootstrap_size() {
  return native_error("BOOTSTRAP_SIZE", "Die Cloud-Einrichtung überschreitet 32 KiB.");
}
NativeError bootstrap_text_invalid() {
  return native_error("BOOTSTRAP_TEXT_INVALID", "Die Cloud-Einrichtung enthält ungültigen Text.");
}
NativeError bootstrap_json_invalid() {
  return native_error("BOOTSTRAP_JSON_INVALID", "Die Cloud-Einrichtung enthält ungültiges JSON.");
}
}  // namespace errors

namespace {

// Bytes below 32 and DEL; on their own these are single-byte code points in UTF-8.
bool is_control(unsigned char byte) { return byte < 32 || byte == 127; }

// Controls are code points below 32 and 127 to 159; the latter are C2 80 to C2 9F in UTF-8.
bool has_control_character(std::string_view text) {
  // Any C0 byte or DEL anywhere rejects; a C2 byte followed by 80 to 9F does too, so "a\xC2\x85"
  // counts as containing a control.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (is_control(byte)) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The HTTP token characters: ASCII letters, digits and the listed punctuation. '+' is among them,
// so "+json" passes the loop in is_json_content_type.
bool is_token_char(char c) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Strips space, tab, CR and LF from both ends; text made only of these becomes empty.
std::string_view trim_header_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<std::string> bootstrap_config_url(std::string_view api_url) {
  if (api_url.empty() || api_url.size() > kBootstrapUrlLimit || has_control_character(api_url)) {
    return https_required_error();
  }
  if (auto checked = check_public_https_url(api_url); !checked) return std::move(checked).error();
  const auto base = parse_http_url(api_url);
  if (!base) return https_required_error();
  if (serialize_url_path(base->path) != "/") {
    return errors::bootstrap_origin_required();
  }
  auto target = resolve_path_reference(*base, "/v1/config");
  if (!target) return https_required_error();
  return serialize_url(*target);
}

bool is_json_content_type(std::string_view value) {
  // With no ';', find returns npos and substr keeps the whole value.
  std::string essence(trim_header_space(value.substr(0, value.find(';'))));
  for (char& c : essence) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (essence == "application/json") return true;
  constexpr std::string_view kPrefix = "application/";
  constexpr std::string_view kSuffix = "+json";
  // 18 is "application/" (12) plus "+json" (5) plus at least one character, so "application/+json"
  // (17) fails and "application/a+json" passes.
  if (essence.size() < 18 || !essence.starts_with(kPrefix) || !essence.ends_with(kSuffix)) {
    return false;
  }
  // Checks everything after "application/", suffix included: "application/vnd.api+json" passes,
  // "application/x y+json" fails on the space.
  for (std::size_t i = kPrefix.size(); i < essence.size(); ++i) {
    if (!is_token_char(essence[i])) return false;
  }
  return true;
}

// Any 3xx is refused before the type is looked at, and a 404 with a JSON type passes. Only a
// stated length is checked here; a body without one is bounded by the sink's 32 KiB limit.
std::optional<NativeError> judge_bootstrap_head(long status, const HeaderFields& fields,
                                                std::optional<std::uint64_t> content_length) {
  if (status >= 300 && status <= 399) return errors::bootstrap_redirect();
  const std::string* content_type = find_field(fields, "content-type");
  if (content_type == nullptr || !is_visible_ascii(*content_type) ||
      !is_json_content_type(*content_type)) {
    return errors::bootstrap_content_type();
  }
  if (content_length && *content_length > kBootstrapLimit) return errors::bootstrap_size();
  return std::nullopt;
}

Status check_bootstrap_body(std::string_view body) {
  // UTF-8 comes first, so bad bytes give TEXT_INVALID even when the text is also bad JSON; the
  // depth test runs before the well-formedness parse.
  if (!is_valid_utf8(body)) return errors::bootstrap_text_invalid();
  if (json_text_nests_deeper_than(body, kBootstrapMaxDepth) || !store::is_well_formed_json(body)) {
    return errors::bootstrap_json_invalid();
  }
  return Ok{};
}

}  // namespace tavro::cloud
