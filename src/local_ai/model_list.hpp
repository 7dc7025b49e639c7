// The provider test's model list: which identifiers a provider's list reply offers, and the
// small chat request that proves a provider without a list endpoint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_ai/providers/provider_table.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

inline constexpr std::size_t kMaxModelListBody = 8388608;
inline constexpr std::size_t kMaxListedModels = 1000;

// The reply body of a key check or a model list as JSON; AI_INVALID_RESPONSE otherwise.
Result<nlohmann::json> parse_model_list_body(std::string_view body);

// Model identifiers from a parsed list reply, in order, without duplicates, at most 1,000.
// Entries without a usable identifier are skipped silently.
std::vector<std::string> extract_model_list(const providers::AiProvider& provider,
                                            const nlohmann::json& reply);

// {"models": [...]}
nlohmann::ordered_json model_list_reply(const std::vector<std::string>& models);
// The provider's fixed models as the reply.
std::vector<std::string> fixed_model_list(const providers::AiProvider& provider);

// The non-streaming "ping" request for a provider without a model list (its last fixed model,
// thinking off, 16 output tokens).
nlohmann::json provider_test_body(const providers::AiProvider& provider);

}  // namespace tavro::local_ai
