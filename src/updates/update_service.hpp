// The network side of updating: asking the release service whether a newer release exists,
// downloading its package, and checking the package's signature. Requests go out with no
// extra headers, follow no redirect, use the system proxy, verify certificates, and stop
// when the caller's deadline flag is set.
//
// Wire format: GET <endpoint with {{target}}, {{arch}} and {{current_version}} filled in>;
// 204 means up to date; 200 carries the release manifest (see release_manifest.hpp), offered
// only when its version is newer than the running one. The package is fetched with a plain GET
// of the manifest's "url".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro/common/update/minisign.hpp"
#include "tavro/common/update/release_manifest.hpp"

namespace tavro::updates {

// Why a step of the service failed. Signature failures are told apart: they are never a
// matter of trying again.
struct ServiceFailure {
  enum class Kind { kSignature, kOther, kStopped };
  Kind kind = Kind::kOther;
  std::string reason;  // English, for the log; never shown to the student
};

struct CheckResult {
  std::optional<update::ReleaseManifest> release;  // none: up to date
  std::optional<ServiceFailure> failure;
};

struct ServiceSettings {
  std::vector<std::string> endpoints;
  std::string current_version;
  std::chrono::milliseconds request_timeout{300'000};
};

CheckResult check_for_release(const ServiceSettings& settings, const std::atomic<bool>* stop);

// Per chunk: its length and the announced length when known. Returning false stops the
// download.
using ChunkCallback = std::function<bool(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

struct DownloadResult {
  std::vector<std::uint8_t> package;
  std::optional<ServiceFailure> failure;
};

DownloadResult download_package(const ServiceSettings& settings, std::string_view url,
                                const ChunkCallback& on_chunk, const std::atomic<bool>* stop);

// The manifest's signature against the package: decoded, read as a minisign signature,
// verified with the key, and its trusted comment must name exactly the manifest's version.
std::optional<ServiceFailure> verify_package_signature(const minisign::PublicKey& key,
                                                       const update::ReleaseManifest& release,
                                                       std::span<const std::uint8_t> package);

}  // namespace tavro::updates
