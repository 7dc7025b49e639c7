// The release manifest our update service answers with, and release versions.
//
// The manifest is one strict JSON object:
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "url": "https://.../tavro-1.2.0-linux-x86_64.tar.gz", "signature": "<base64>"}
// "notes" and "pub_date" may be absent or null; "signature" is the standard base64 text of the
// package's minisign signature file. Versions are semantic versions (MAJOR.MINOR.PATCH with an
// optional pre-release and build part) and compare by their precedence rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/common/result.hpp"

namespace tavro::update {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

std::optional<ReleaseVersion> parse_release_version(std::string_view text);
// <0, 0 or >0 by precedence (build metadata never counts).
int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// JSON_INVALID when the text is not exactly such an object with a well-formed version.
Result<ReleaseManifest> parse_release_manifest(std::string_view text);
std::string write_release_manifest(const ReleaseManifest& manifest);

// The endpoint template with "{{target}}", "{{arch}}" and "{{current_version}}" replaced in the
// raw text, before the address is parsed.
std::string expand_endpoint(std::string_view endpoint, std::string_view target,
                            std::string_view arch, std::string_view current_version);

}  // namespace tavro::update
