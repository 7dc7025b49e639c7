// tavro-release-sign: signs an update package and writes the release manifest for it.
//
//   tavro-release-sign --key minisign.key [--password-file FILE] --version 1.2.0
//                      --url https://updates.example/tavro-1.2.0.tar.gz --package FILE
//                      [--notes-file FILE] [--pub-date 2026-12-01T10:00:00Z]
//                      [--signature-out FILE] --manifest-out FILE
//
// The key is a minisign secret-key file (encrypted keys need the password file). The
// signature's trusted comment names the version ("version:1.2.0"), which the desktop program
// requires, so a package signed for one version cannot be offered as another.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tavro/common/base64.hpp"
#include "tavro/common/rfc3339.hpp"
#include "tavro/common/update/minisign.hpp"
#include "tavro/common/update/release_manifest.hpp"

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The file is read in binary mode, so bytes pass through unchanged and an empty file gives an
  // empty string, not `nullopt`.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // If the file cannot be opened the stream is already failed, so this also returns false in that
  // case.
  return static_cast<bool>(out.flush());
}

int usage(const char* why) {
  std::cerr << "tavro-release-sign: " << why << "\n"
            << "usage: tavro-release-sign --key FILE [--password-file FILE] --version V --url URL "
               "--package FILE [--notes-file FILE] [--pub-date RFC3339] [--signature-out FILE] "
               "--manifest-out FILE\n";
  // Exit status 2 covers both bad arguments and the file errors reported through this function.
  return 2;
}

std::string file_name(const std::string& path) {
  // Only '/' separates directories. For example, "out/tavro-1.2.0.tar.gz" gives
  // "tavro-1.2.0.tar.gz", and a path without '/' is returned whole.
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavro;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Options must alternate name and value. A trailing "--x" with nothing after it is rejected.
    if (!name.starts_with("--") || i + 1 >= argc) return usage("every option takes a value");
    // A repeated option keeps its last value.
    options[name.substr(2)] = argv[++i];
  }
  for (const char* needed : {"key", "version", "url", "package", "manifest-out"}) {
    if (!options.contains(needed)) return usage((std::string("missing --") + needed).c_str());
  }
  const std::string& version = options["version"];
  if (!update::parse_release_version(version)) return usage("the version is not MAJOR.MINOR.PATCH");
  if (options.contains("pub-date") && !parse_rfc3339(options["pub-date"])) {
    return usage("the publication date is not RFC 3339");
  }

  const auto key_text = read_file(options["key"]);
  if (!key_text) return usage("the key file cannot be read");
  std::string password;
  if (options.contains("password-file")) {
    auto text = read_file(options["password-file"]);
    if (!text) return usage("the password file cannot be read");
    password = *text;
    // Only trailing CR and LF characters are stripped, such as the newline an editor adds. Other
    // whitespace stays part of the password.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
      password.pop_back();
    }
  }
  const auto key = minisign::parse_secret_key(*key_text, password);
  if (!key) return usage("the key cannot be read (wrong password?)");

  const auto package = read_file(options["package"]);
  // An empty package is refused as well as an unreadable one.
  if (!package || package->empty()) return usage("the package cannot be read or is empty");
  const auto bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(package->data()), package->size());
  // Seconds since the system clock's epoch.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The trusted comment has tab-separated key:value fields. For "--version 1.2.0 --package
  // out/tavro-1.2.0.tar.gz" it ends with "\tfile:tavro-1.2.0.tar.gz\tversion:1.2.0".
  const std::string trusted = "timestamp:" + std::to_string(now) +
                              "\tfile:" + file_name(options["package"]) + "\tversion:" + version;
  const std::string signature = minisign::sign(*key, bytes, trusted);

  update::ReleaseManifest manifest;
  manifest.version = version;
  // The notes file is read after signing but before any output is written, so a missing notes file
  // leaves no partial output.
  if (options.contains("notes-file")) {
    auto notes = read_file(options["notes-file"]);
    if (!notes) return usage("the notes file cannot be read");
    manifest.notes = *notes;
  }
  if (options.contains("pub-date")) manifest.pub_date = options["pub-date"];
  manifest.url = options["url"];
  // The manifest carries the whole minisign signature text, base64-encoded.
  manifest.signature = base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size()));

  // The signature file gets the raw signature text and is written before the manifest. A later
  // manifest failure therefore still leaves it on disk.
  if (options.contains("signature-out") && !write_file(options["signature-out"], signature)) {
    return usage("the signature file cannot be written");
  }
  if (!write_file(options["manifest-out"], update::write_release_manifest(manifest) + "\n")) {
    return usage("the manifest cannot be written");
  }
  return 0;
}
