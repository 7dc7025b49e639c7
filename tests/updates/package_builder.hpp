// Builds update packages in memory for the tests: gzip-compressed tars whose entries can be
// anything a hostile package might hold.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::testing_support {

struct PackageEntry {
  std::string path;
  std::string content;
  unsigned type = AE_IFREG;  // AE_IFDIR, AE_IFLNK, AE_IFCHR, ...
  unsigned mode = 0644;
  std::string link;  // symlink target, or hard-link target when hardlink is set
  bool hardlink = false;
};

inline std::vector<std::uint8_t> build_package(const std::vector<PackageEntry>& entries,
                                               bool gzip = true) {
  std::vector<std::uint8_t> out(8 * 1024 * 1024);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  if (gzip) archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    if (e.hardlink) {
      archive_entry_set_hardlink(entry, e.link.c_str());
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    }
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_size(entry,
                           static_cast<la_int64_t>(e.type == AE_IFREG ? e.content.size() : 0));
    archive_write_header(writer, entry);
    if (e.type == AE_IFREG && !e.content.empty()) {
      archive_write_data(writer, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

// The smallest tree an install accepts.
inline std::vector<PackageEntry> minimal_tree(std::string program = "#!/bin/sh\nexit 0\n") {
  return {{"bin/", "", AE_IFDIR, 0755},
          {"bin/tavro-desktop", std::move(program), AE_IFREG, 0755},
          {"share/readme.txt", "hallo", AE_IFREG, 0644}};
}

}  // namespace tavro::testing_support
