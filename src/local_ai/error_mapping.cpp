/*
 * Turns provider failures into NativeError values by switching on the HTTP status and by searching
 * the lower-cased body or error fields for fixed phrases. Error bodies are gathered with
 * keep_error_body_chunk up to kErrorBodyLimit and made into text by error_body_text for the status
 * mappers. Statuses of the own service that may carry its wording go through
 * map_builtin_http_status; stream error objects, Ollama error lines and transport failures each
 * have their own mapper.
 */
#include "local_ai/error_mapping.hpp"

#include "local_ai/ai_errors.hpp"
#include "local_ai/text_util.hpp"

namespace tavro::local_ai {
namespace {

// The service's own message is cut to its first 300 characters.
constexpr std::size_t kBuiltinMessageChars = 300;

// Our own service may explain itself in "/error/message".
NativeError with_service_message(NativeError error, std::string_view body) {
  // Parsing without exceptions turns a non-JSON body into a discarded value, which fails the
  // object check, so a malformed body keeps the built-in message.
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return error;
  const auto outer = parsed.find("error");
  if (outer == parsed.end() || !outer->is_object()) return error;
  const auto message = outer->find("message");
  if (message == outer->end() || !message->is_string()) return error;
  error.message =
      std::string(first_chars(message->get_ref<const std::string&>(), kBuiltinMessageChars));
  return error;
}

}  // namespace

bool matches_context_too_long(std::string_view text) {
  return contains_phrase(ascii_lower(text), kContextTooLongPhrases);
}

bool keep_error_body_chunk(std::string& kept, std::string_view chunk) {
  // The min keeps room from wrapping when kept is already full. Example: 16000 bytes kept and a
  // 1000-byte chunk give room 384, kept reaches 16384 and the result is false.
  const std::size_t room = kErrorBodyLimit - std::min(kept.size(), kErrorBodyLimit);
  kept.append(chunk.substr(0, room));
  return kept.size() < kErrorBodyLimit;
}

std::string error_body_text(std::string_view kept) {
  return lossy_utf8(kept.substr(0, kErrorBodyLimit));
}

NativeError map_ai_http_status(std::uint16_t status, std::string_view body) {
  const std::string lowered = ascii_lower(body);
  switch (status) {
    case 400:
    case 422:
      // Context length is tested before model phrases, so "this model's maximum context length is
      // exceeded" gives request-too-large, not model-unavailable.
      if (contains_phrase(lowered, kContextTooLongPhrases)) return errors::request_too_large();
      // Both the word "model" and a phrase are needed: "file not found" alone falls through to
      // rejected.
      if (lowered.find("model") != std::string::npos &&
          contains_phrase(lowered, kModelUnavailablePhrases)) {
        return errors::model_unavailable();
      }
      return errors::rejected();
    case 401:
    case 403:
      return errors::key_rejected();
    case 402:
      return errors::credits();
    case 404:
      return errors::model_unavailable();
    case 408:
    case 504:
      return errors::timeout();
    case 413:
      return errors::request_too_large();
    case 429:
      return errors::rate_limited();
    // Only these two say the service is busy; any other server error is a failure of its own
    // and must not send the student off to wait for a load that is not there.
    case 503:
    case 529:
      return errors::overloaded();
    default:
      // Example: 500 or 502 give failed(); an unlisted status outside 5xx, such as 418, gives
      // rejected().
      if (status >= 500 && status <= 599) return errors::failed();
      return errors::rejected();
  }
}

std::optional<NativeError> map_builtin_http_status(std::uint16_t status, std::string_view body) {
  if (status == 429) return with_service_message(errors::builtin_rate_limited(), body);
  if (status == 502 || status == 503) {
    return with_service_message(errors::builtin_unavailable(), body);
  }
  return std::nullopt;
}

NativeError map_ai_transport_error(const providers::AiProvider& provider,
                                   TransportFailure failure) {
  // A local provider always gets the unreachable error naming it, timeout or not.
  if (provider.local) return errors::local_unreachable(provider.label);
  return failure == TransportFailure::kTimeout ? errors::timeout() : errors::offline();
}

NativeError map_ai_error_object(const nlohmann::json& value) {
  std::string kind;
  std::string message;
  if (value.is_object()) {
    auto member = value.find("type");
    // "code" is read only when there is no "type" member at all.
    if (member == value.end()) member = value.find("code");
    // dump writes JSON text, so a string keeps its quotes and the number 529 becomes "529"; the
    // substring tests below match both.
    if (member != value.end()) kind = ascii_lower(member->dump());
    const auto text = value.find("message");
    if (text != value.end() && text->is_string()) {
      message = ascii_lower(text->get_ref<const std::string&>());
    }
  }
  // Overload is tested before rate limit, so a kind mentioning both counts as overloaded.
  if (contains_any(kind, {"overloaded", "529", "503"}) ||
      message.find("overloaded") != std::string::npos) {
    return errors::overloaded();
  }
  if (contains_any(kind, {"rate_limit", "429"}) ||
      message.find("rate limit") != std::string::npos) {
    return errors::rate_limited();
  }
  if (contains_phrase(message, kContextTooLongPhrases)) return errors::request_too_large();
  return errors::failed();
}

NativeError map_ollama_error(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered.find("not found") != std::string::npos) return errors::model_unavailable();
  if (contains_phrase(lowered, kContextTooLongPhrases)) return errors::request_too_large();
  return errors::failed();
}

}  // namespace tavro::local_ai
