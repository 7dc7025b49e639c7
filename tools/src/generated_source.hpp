// Small helpers shared by the build-time generators.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::tools {

// A C++ string literal (with quotes) holding exactly these bytes. Octal escapes keep a
// following digit from being read as part of the escape.
std::string cpp_string_literal(std::string_view bytes);

// Writes the file only when its content changes, so unchanged outputs do not trigger
// rebuilds. Throws std::runtime_error when it cannot write.
void write_if_changed(const std::filesystem::path& path, std::string_view content);

// The whole file as bytes. Throws std::runtime_error when it cannot read.
std::string read_file(const std::filesystem::path& path);

}  // namespace tavro::tools
