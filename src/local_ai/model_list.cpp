/*
 * Turns a provider's list reply into model identifiers and builds the reply and the ping request
 * for the provider test. parse_model_list_body parses a body first. extract_model_list then walks
 * the provider-specific array and keeps accepted, distinct names in reply order. model_list_reply
 * wraps either that list or fixed_model_list in the reply object.
 */
#include "local_ai/model_list.hpp"

#include <algorithm>
#include <unordered_set>

#include "local_ai/agent_messages.hpp"
#include "local_ai/ai_errors.hpp"
#include "local_ai/json_util.hpp"

namespace tavro::local_ai {

using nlohmann::json;

Result<json> parse_model_list_body(std::string_view body) {
  std::optional<json> parsed = parse_json_bounded(body);
  if (!parsed) return errors::invalid_response();
  return std::move(*parsed);
}

std::vector<std::string> extract_model_list(const providers::AiProvider& provider,
                                            const json& reply) {
  // Ollama replies list entries under "models" and name them with "name", falling back to "model";
  // every other stream kind is read as "data" entries with "id".
  const bool ollama = provider.stream_kind == providers::StreamKind::kOllamaLines;
  std::vector<std::string> models;
  const json* list = member(reply, ollama ? "models" : "data");
  if (list == nullptr || !list->is_array()) return models;

  std::unordered_set<std::string> seen;
  for (const json& entry : *list) {
    // This is checked before the entry is looked at, so at most kMaxListedModels identifiers are
    // kept and the rest of a long array is not scanned.
    if (models.size() >= kMaxListedModels) break;
    if (!entry.is_object()) continue;
    const json* id = member(entry, ollama ? "name" : "id");
    if (ollama && id == nullptr) id = member(entry, "model");
    if (id == nullptr || !id->is_string()) continue;

    std::string_view text = id->get_ref<const std::string&>();
    // The 7-byte prefix is stripped before validation and de-duplication, so "models/abc" and
    // "abc" both give "abc" and only the first is kept.
    if (text.starts_with("models/")) text.remove_prefix(7);
    if (!is_valid_model_id(provider.fixed_models, text)) continue;
    if (!seen.emplace(text).second) continue;
    models.emplace_back(text);
  }
  return models;
}

nlohmann::ordered_json model_list_reply(const std::vector<std::string>& models) {
  nlohmann::ordered_json reply;
  reply["models"] = models;
  return reply;
}

std::vector<std::string> fixed_model_list(const providers::AiProvider& provider) {
  return {provider.fixed_models.begin(), provider.fixed_models.end()};
}

json provider_test_body(const providers::AiProvider& provider) {
  const std::string_view model =
      provider.fixed_models.empty() ? std::string_view() : provider.fixed_models.back();
  return {{"model", model},
          {"messages", json::array({{{"role", "user"}, {"content", "ping"}}})},
          {"max_tokens", 16},
          {"stream", false},
          {"thinking", {{"type", "disabled"}}}};
}

}  // namespace tavro::local_ai
