/*
 * Talks to the release service through net::perform_http: check_for_release asks each endpoint in
 * order for a manifest, download_package fetches the package bytes while the caller's callback may
 * stop it, and verify_package_signature checks the minisign signature against those bytes. Both
 * requests share client_config's settings, and answers land in a sink, CollectingSink for the
 * manifest and PackageSink for the package. Failures become ServiceFailure values whose kind tells
 * a stop, a signature failure and everything else apart.
 */
#include "updates/update_service.hpp"

#include "net/http_client.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/build_info.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::updates {

namespace {

// The manifest body is capped at kMaxManifestBytes; the package has no cap here (nullopt) and is
// bounded by the caller's ChunkCallback instead.
net::HttpClientConfig client_config(const ServiceSettings& settings,
                                    std::optional<std::uint64_t> max_body) {
  net::HttpClientConfig config;
  config.user_agent = "tavro-desktop/" + settings.current_version;
  config.https_only = true;
  config.use_system_proxy = true;
  config.read_gap_timeout = settings.request_timeout;
  config.max_body_bytes = max_body;
  return config;
}

// A cancel or stop becomes kStopped, any other abort an incomplete step, and a finished request
// its status, e.g. 503 gives "the release check answered with status 503".
ServiceFailure failure_of(const net::HttpOutcome& outcome, std::string_view step) {
  if (outcome.abort == net::HttpAbort::kCancelled || outcome.abort == net::HttpAbort::kStopped) {
    return {ServiceFailure::Kind::kStopped, std::string(step) + " stopped"};
  }
  if (outcome.abort != net::HttpAbort::kNone) {
    return {ServiceFailure::Kind::kOther, std::string(step) + " did not complete"};
  }
  return {ServiceFailure::Kind::kOther,
          std::string(step) + " answered with status " + std::to_string(outcome.status)};
}

class CollectingSink : public net::HttpSink {
 public:
  net::SinkVerdict on_head(long status, std::optional<std::uint64_t>) override {
    status_ = status;
    return net::SinkVerdict::kContinue;
  }
  net::SinkVerdict on_body(std::string_view chunk) override {
    body_.append(chunk);
    return net::SinkVerdict::kContinue;
  }
  const std::string& body() const { return body_; }

 private:
  long status_ = 0;
  std::string body_;
};

// Collects the package, asking the callback about each chunk before keeping it; the callback is
// held by reference, so it must outlive the sink.
class PackageSink : public net::HttpSink {
 public:
  explicit PackageSink(const ChunkCallback& on_chunk) : on_chunk_(on_chunk) {}
  // The length is stored first so that every later chunk is reported with the same announced
  // total.
  net::SinkVerdict on_head(long status, std::optional<std::uint64_t> length) override {
    length_ = length;
    if (status != 200) return net::SinkVerdict::kStop;  // no error page is read
    // The announced length alone may already be too much.
    return on_chunk_(0, length_) ? net::SinkVerdict::kContinue : net::SinkVerdict::kStop;
  }
  net::SinkVerdict on_body(std::string_view chunk) override {
    if (!on_chunk_(chunk.size(), length_)) return net::SinkVerdict::kStop;
    package_.insert(package_.end(), chunk.begin(), chunk.end());
    return net::SinkVerdict::kContinue;
  }
  std::vector<std::uint8_t>& package() { return package_; }

 private:
  const ChunkCallback& on_chunk_;
  std::optional<std::uint64_t> length_;
  std::vector<std::uint8_t> package_;
};

}  // namespace

// An unparsable running version fails before any request; `last` starts as "no endpoint", so an
// empty endpoint list returns that failure. A failed endpoint is remembered and the next one
// tried: with endpoints A and B, A timing out and B answering 204 gives up to date, while both
// failing returns B's failure.
CheckResult check_for_release(const ServiceSettings& settings, const std::atomic<bool>* stop) {
  const auto current = update::parse_release_version(settings.current_version);
  if (!current) return {std::nullopt, ServiceFailure{ServiceFailure::Kind::kOther, "bad version"}};
  CheckResult last{std::nullopt, ServiceFailure{ServiceFailure::Kind::kOther, "no endpoint"}};
  // Like the endpoints' order says: the first that answers decides.
  for (const auto& endpoint : settings.endpoints) {
    const std::string url = update::expand_endpoint(endpoint, build_info::kOs, build_info::kArch,
                                                    settings.current_version);
    CollectingSink sink;
    const net::HttpRequest request{net::HttpMethod::kGet, url, {}, {}};
    const net::HttpOutcome outcome =
        net::perform_http(client_config(settings, update::kMaxManifestBytes), request, sink, stop);
    if (outcome.abort == net::HttpAbort::kNone && outcome.status == 204) return {};
    if (outcome.abort != net::HttpAbort::kNone || outcome.status != 200) {
      last.failure = failure_of(outcome, "the release check");
      // A stop ends the check at once instead of trying the remaining endpoints.
      if (last.failure->kind == ServiceFailure::Kind::kStopped) return last;
      continue;
    }
    auto manifest = update::parse_release_manifest(sink.body());
    if (!manifest) {
      last.failure = ServiceFailure{ServiceFailure::Kind::kOther, "the manifest is not readable"};
      continue;
    }
    const auto offered = update::parse_release_version(manifest->version);
    // An offered version equal to or older than the running one counts as up to date: an empty
    // result with no failure.
    if (update::compare_release_versions(*offered, *current) <= 0) return {};
    return {std::move(*manifest), std::nullopt};
  }
  return last;
}

DownloadResult download_package(const ServiceSettings& settings, std::string_view url,
                                const ChunkCallback& on_chunk, const std::atomic<bool>* stop) {
  PackageSink sink(on_chunk);
  const net::HttpRequest request{net::HttpMethod::kGet, url, {}, {}};
  const net::HttpOutcome outcome =
      net::perform_http(client_config(settings, std::nullopt), request, sink, stop);
  // Checked before the abort: PackageSink stops on a non-200 head, and the status explains that
  // stop better than the abort would.
  if (outcome.head_received && outcome.status != 200) {
    return {{},
            ServiceFailure{ServiceFailure::Kind::kOther,
                           "the download answered with status " + std::to_string(outcome.status)}};
  }
  if (outcome.abort != net::HttpAbort::kNone) return {{}, failure_of(outcome, "the download")};
  return {std::move(sink.package()), std::nullopt};
}

std::optional<ServiceFailure> verify_package_signature(const minisign::PublicKey& key,
                                                       const update::ReleaseManifest& release,
                                                       std::span<const std::uint8_t> package) {
  const auto signature_failure = [](std::string reason) {
    return ServiceFailure{ServiceFailure::Kind::kSignature, std::move(reason)};
  };
  // Every refusal here is kSignature, so callers can tell it from a failure worth retrying; the
  // signature is base64 of minisign text that must be valid UTF-8.
  const auto bytes = base64_decode(release.signature);
  if (!bytes) return signature_failure("the signature is not base64");
  const std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return signature_failure("the signature is not text");
  const auto signature = minisign::parse_signature(text);
  if (!signature) return signature_failure("the signature is not a minisign signature");
  switch (minisign::verify(key, *signature, package)) {
    case minisign::Verdict::kValid:
      break;
    case minisign::Verdict::kOtherKey:
      return signature_failure("the signature names another key");
    case minisign::Verdict::kBadSignature:
      return signature_failure("the signature does not verify");
    case minisign::Verdict::kBadGlobalSignature:
      return signature_failure("the trusted comment does not verify");
  }
  // The trusted comment must name this manifest's version, so a validly signed package of another
  // release is refused.
  if (!minisign::trusted_comment_names_version(signature->trusted_comment, release.version)) {
    return signature_failure("the signature does not name the release version");
  }
  return std::nullopt;
}

}  // namespace tavro::updates
