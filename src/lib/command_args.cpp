/*
 * Holds the out-of-line parts of argument reading and the single wording of refusals. json_kind
 * names a value's JSON type, and expected joins it into the reason text. lookup finds a key's
 * value in the payload, and missing and invalid wrap the command channel's texts around the
 * command name.
 */
#include "lib/command_args.hpp"

#include "lib/command_texts.hpp"

namespace tavro::app {

std::string_view json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      // Signed and unsigned storage both read "an integer", so the sender can't tell how the
      // number was parsed.
      return "an integer";
    case nlohmann::json::value_t::number_float:
      return "a floating-point number";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::binary:
      return "binary data";
    case nlohmann::json::value_t::discarded:
      break;
  }
  // A discarded value, or any type not listed above, ends here.
  return "an unreadable value";
}

ReadError expected(std::string_view what, const nlohmann::json& found) {
  std::string reason = "expected ";
  reason += what;
  reason += ", found ";
  reason += json_kind(found);
  // expected("a string", 5) gives "expected a string, found an integer".
  return ReadError{std::move(reason)};
}

std::variant<const nlohmann::json*, Rejection> CommandArgs::lookup(std::string_view key) const {
  const auto* object = std::get_if<nlohmann::json>(&payload_);
  // A bytes payload is refused for every key, optional ones included.
  if (object == nullptr) return Rejection{bytes_payload_text(command_, key)};
  // Anything but an object carries no named arguments.
  if (!object->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  const auto it = object->find(key);
  if (it == object->end()) return static_cast<const nlohmann::json*>(nullptr);
  // The pointer refers into payload_, so it is valid only while the request's payload lives.
  return &*it;
}

Rejection CommandArgs::missing(std::string_view key) const {
  return Rejection{missing_key_text(command_, key)};
}

Rejection CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return Rejection{invalid_args_text(command_, key, reason)};
}

}  // namespace tavro::app
