/*
 * Parses and orders version strings of the form major.minor.patch with optional pre-release and
 * build parts, reads and writes the release manifest JSON, and fills placeholders in an update
 * endpoint. parse_release_version removes the build part after the first '+', then the pre-release
 * part after the first '-', and requires exactly three numeric core parts, using the digit,
 * identifier and dot-splitting helpers above it. parse_release_manifest reads the fields through
 * the strict JSON reader and only then requires the version string to parse.
 * write_release_manifest emits the same keys in a fixed order. compare_release_versions works only
 * on already parsed versions.
 */
#include "tavro/common/update/release_manifest.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "tavro/common/strict_json.hpp"

namespace tavro::update {

namespace {

// Empty text is not digits, so an empty part never counts as numeric.
bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Rejects a leading zero but accepts a lone "0". Values past the uint64 range make from_chars
// fail, so "18446744073709551616" gives nullopt.
std::optional<std::uint64_t> numeric_part(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always yields at least one part, and empty parts are kept. "" gives one empty part, "1..2" gives
// "1", "", "2", and a trailing dot gives a trailing empty part. The callers' checks then reject
// these.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  // The length cap is applied before any splitting, so over-long input costs no allocation.
  if (text.empty() || text.size() > 256) return std::nullopt;
  // Each dot-separated build identifier must be non-empty and alphanumeric or '-'. Leading zeros
  // are allowed here, and the build part is checked and then dropped. "1.2.3+" fails because its
  // single part is empty.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split_dots(text.substr(plus + 1))) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // Only the first '-' after the core splits, and later ones stay in the pre-release. "1.0.0-rc-1"
  // gives the pre-release "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  ReleaseVersion version;
  const auto major = numeric_part(core[0]);
  const auto minor = numeric_part(core[1]);
  const auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (!pre.empty()) {
    for (auto part : split_dots(pre)) {
      if (!is_identifier(part)) return std::nullopt;
      // Purely numeric pre-release identifiers may not have a leading zero, so "01" fails while
      // "0a" passes.
      if (is_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

// Returns -1, 0 or 1. Build metadata is never stored, so two versions that differ only in it
// compare equal.
int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  const auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // Each side's emptiness is compared as a bool, with true above false. For 1.0.0 against
    // 1.0.0-rc this gives (true, false), so the result is 1. Two releases give 0.
    return three_way(a.pre_release.empty(), b.pre_release.empty());
  }
  const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool x_numeric = is_digits(x);
    const bool y_numeric = is_digits(y);
    if (x_numeric && y_numeric) {
      // Equal-length digit strings without leading zeros compare as numbers do.
      if (int c = three_way(x.size(), y.size())) return c;
      // Ordering by length first works only because parse_release_version refused leading zeros.
      // "9" against "10" returns -1 on size, before any text is compared.
      if (int c = three_way(x.compare(y), 0)) return c;
    } else if (x_numeric != y_numeric) {
      // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
      return x_numeric ? -1 : 1;
    } else if (int c = three_way(x.compare(y), 0)) {
      return c;
    }
  }
  // When all shared identifiers match, the longer list ranks higher: "alpha" < "alpha.1".
  return three_way(a.pre_release.size(), b.pre_release.size());
}

Result<ReleaseManifest> parse_release_manifest(std::string_view text) {
  // The size check comes before parsing, so oversized input is never handed to the JSON parser.
  if (text.size() > kMaxManifestBytes) return json_invalid("release manifest too large");
  auto parsed = parse_json_strict(text, {.max_depth = 4});
  if (!parsed) return std::move(parsed).error();
  RecordReader reader(*parsed, "ReleaseManifest",
                      {"version", "notes", "pub_date", "url", "signature"},
                      RecordReader::Form::kObjectOnly);
  ReleaseManifest manifest;
  manifest.version = reader.string("version");
  manifest.notes = reader.optional_string("notes");
  manifest.pub_date = reader.optional_string("pub_date");
  manifest.url = reader.string("url");
  manifest.signature = reader.string("signature");
  // finish() is checked before the version is validated, so a structural error is reported ahead
  // of a bad version string.
  if (auto done = reader.finish(); !done) return std::move(done).error();
  // Only the version is checked for form; the url, signature and optional fields are accepted as
  // read.
  if (!parse_release_version(manifest.version)) {
    return json_invalid("invalid value `version` in struct ReleaseManifest");
  }
  return manifest;
}

std::string write_release_manifest(const ReleaseManifest& manifest) {
  // ordered_json keeps insertion order, so the output always lists version, notes, pub_date, url,
  // signature. Absent optional fields are left out rather than written as null.
  nlohmann::ordered_json json;
  json["version"] = manifest.version;
  if (manifest.notes) json["notes"] = *manifest.notes;
  if (manifest.pub_date) json["pub_date"] = *manifest.pub_date;
  json["url"] = manifest.url;
  json["signature"] = manifest.signature;
  return json.dump();
}

// Scans left to right and tries the three placeholders in order at each position. Replacement
// values are appended and never rescanned, and unknown "{{...}}" text is copied byte by byte. For
// example, "/u/{{target}}/{{arch}}" with "linux" and "x86_64" gives "/u/linux/x86_64".
std::string expand_endpoint(std::string_view endpoint, std::string_view target,
                            std::string_view arch, std::string_view current_version) {
  struct Placeholder {
    std::string_view name;
    std::string_view value;
  };
  const Placeholder placeholders[] = {
      {"{{target}}", target}, {"{{arch}}", arch}, {"{{current_version}}", current_version}};
  std::string out;
  std::size_t at = 0;
  while (at < endpoint.size()) {
    bool replaced = false;
    for (const auto& placeholder : placeholders) {
      if (endpoint.substr(at).starts_with(placeholder.name)) {
        out += placeholder.value;
        at += placeholder.name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += endpoint[at++];
  }
  return out;
}

}  // namespace tavro::update
