// The plain rejection texts of the command channel. Pages match them, so they are written
// here once, byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace tavro::app {

std::string command_not_found_text(std::string_view command);
std::string command_not_allowed_text(std::string_view command);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);
std::string bytes_payload_text(std::string_view command, std::string_view key);

}  // namespace tavro::app
