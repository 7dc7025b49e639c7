/*
 * Builds the fixed rejection texts from a command name and, where needed, a key, by plain
 * concatenation. The invalid-arguments text comes from the platform's page channel, so both layers
 * word it alike.
 */
#include "lib/command_texts.hpp"

#include "platform/page_channel.hpp"

namespace tavro::app {

namespace {

// Appends the parts in order, so {"Command ", "x", " not found"} gives "Command x not found".
std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (auto part : parts) text += part;
  return text;
}

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return join({"Command ", command, " not found"});
}

std::string command_not_allowed_text(std::string_view command) {
  return join({"Command ", command, " not allowed by ACL"});
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return join({"command ", command, " missing required key ", key});
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return platform::invalid_args_text(command, key, reason);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return join({"command ", command, " expected a value for key ", key,
               " but the IPC call used a bytes payload"});
}

}  // namespace tavro::app
