// Whether a text is exactly one JSON value (RFC 8259 grammar, UTF-8) with nothing around it but
// JSON white space. Nesting is tracked on the heap, never on the call stack, so any depth is
// checked safely; a text of millions of "[" is refused, not a crash.
#pragma once

#include <string_view>

namespace tavro::store {

// Accepts what the grammar accepts and nothing else: "\uD800" alone is well formed (JSON
// allows any \u escape), 1e400 is well formed (the grammar has no range), a byte-order mark
// is not white space, and raw control characters inside strings are refused.
bool is_well_formed_json(std::string_view text) noexcept;

}  // namespace tavro::store
