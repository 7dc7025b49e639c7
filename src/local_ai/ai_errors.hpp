// The failures of the AI provider client. Each factory writes its code and its German
// sentence together, so one code always travels with the same text.
#pragma once

#include <string_view>

#include "tavro/common/native_error.hpp"

namespace tavro::local_ai::errors {

NativeError request_invalid();                                   // AI_REQUEST_INVALID
NativeError request_too_large();                                 // AI_REQUEST_TOO_LARGE
NativeError not_configured();                                    // AI_NOT_CONFIGURED
NativeError network();                                           // AI_NETWORK
NativeError offline();                                           // AI_OFFLINE
NativeError local_unreachable(std::string_view provider_label);  // AI_LOCAL_UNREACHABLE
NativeError timeout();                                           // AI_TIMEOUT
NativeError key_rejected();                                      // AI_KEY_REJECTED
NativeError credits();                                           // AI_CREDITS
NativeError model_unavailable();                                 // AI_MODEL_UNAVAILABLE
NativeError rate_limited();                                      // AI_RATE_LIMITED, general text
NativeError builtin_rate_limited();  // AI_RATE_LIMITED, the built-in service's text
NativeError builtin_unavailable();   // TAVRO_UNAVAILABLE
NativeError overloaded();            // AI_OVERLOADED
NativeError rejected();              // AI_REJECTED
NativeError failed();                // AI_FAILED
NativeError filtered();              // AI_FILTERED
NativeError invalid_response();      // AI_INVALID_RESPONSE, invalid data
NativeError invalid_tool_call();     // AI_INVALID_RESPONSE, broken tool call
NativeError reply_too_large();       // AI_TOO_LARGE, whole reply body
NativeError event_too_large();       // AI_TOO_LARGE, one unfinished block
NativeError answer_too_long();       // AI_TOO_LARGE, answer text
NativeError interrupted();           // AI_INTERRUPTED
NativeError empty();                 // AI_EMPTY
NativeError cancelled();             // AI_CANCELLED

}  // namespace tavro::local_ai::errors
