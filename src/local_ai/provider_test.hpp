// Proves a provider with what is stored (the key, or the local server) by a real request and
// gives the model identifiers it offers. Registers nothing and sends no event.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "local_ai/providers/provider_table.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::local_ai {

// The network part, once the key is known (none for local servers). Our own service answers
// its fixed models without a request.
Result<std::vector<std::string>> probe_ai_provider(const providers::AiProvider& provider,
                                                   const std::optional<SecretText>& key);

}  // namespace tavro::local_ai
