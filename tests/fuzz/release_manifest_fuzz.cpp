// Release manifest and versions: what reads writes back to a manifest that reads the same, and
// version precedence is a consistent order.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/update/release_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  if (const auto manifest = update::parse_release_manifest(text)) {
    const auto again = update::parse_release_manifest(update::write_release_manifest(*manifest));
    fuzz::require(again && again->version == manifest->version && again->url == manifest->url &&
                      again->signature == manifest->signature && again->notes == manifest->notes,
                  "a manifest survives writing");
  } else {
    fuzz::require(manifest.error().code == "JSON_INVALID", "refusals are JSON_INVALID");
  }
  // Two versions from one input: comparison is antisymmetric.
  const auto split = text.find('|');
  if (split != std::string_view::npos) {
    const auto a = update::parse_release_version(text.substr(0, split));
    const auto b = update::parse_release_version(text.substr(split + 1));
    if (a && b) {
      fuzz::require(
          update::compare_release_versions(*a, *b) == -update::compare_release_versions(*b, *a),
          "version order is antisymmetric");
      fuzz::require(update::compare_release_versions(*a, *a) == 0, "a version equals itself");
    }
  }
  return 0;
}
