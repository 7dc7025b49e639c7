/*
 * Turns arbitrary bytes into a C++ string literal and reads and writes whole files for the
 * build-time generators. `write_if_changed` uses `read_file` to compare the new content with what
 * is already on disk. It returns early on a match, so the file's timestamp is untouched. Otherwise
 * it writes a sibling ".tmp" file and renames it over the target.
 */
#include "generated_source.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavro::tools {

std::string cpp_string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    // Each such byte becomes a backslash and exactly three octal digits, most significant first.
    // For example, '"' (0x22) becomes \042 and 0xC3 becomes \303. An octal escape takes at most
    // three digits, so a following digit in the text stays a plain character.
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      // '?' is escaped too, so no trigraph can ever form.
      char escape[5] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)),
                        static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7)),
                        '\0'};
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // `bad()` catches a failure while reading. Reaching end of file only sets eof and fail, so a
  // full read still returns its bytes.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void write_if_changed(const std::filesystem::path& path, std::string_view content) {
  std::error_code ignored;
  // An existence check that fails is treated as "absent", so the file is simply written.
  if (std::filesystem::exists(path, ignored)) {
    try {
      if (read_file(path) == content) return;
    } catch (const std::runtime_error&) {
      // Unreadable: rewrite it below.
    }
  }
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  const auto temporary = std::filesystem::path(path.string() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + temporary.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so this check after `close()` also catches errors raised while
    // flushing.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  // The rename replaces the target in one step, so readers see either the old content or the new,
  // never a partial write.
  std::filesystem::rename(temporary, path);
}

}  // namespace tavro::tools
