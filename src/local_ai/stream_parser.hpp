// Reads one block of a provider's reply stream (one server-sent event, or one line of
// newline-delimited JSON) into the turn's stream state, producing answer text for the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "local_ai/stream_state.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

// Parses one complete block (already checked to be UTF-8, delimiter removed). Answer text is
// appended to sink. Fails with the error the stream carried, or AI_INVALID_RESPONSE.
Status parse_ai_stream_line(AiStreamState& state, std::string_view block, std::string& sink);

// Appends answer text to sink, removing "<think>" sections for local providers (their tags
// may be split across blocks, so a possible tag start is carried over).
void split_think_tags(AiStreamState& state, std::string_view text, std::string& sink);

// At the end of the reply: parses the unterminated rest of the block buffer as one final
// block and releases the think-tag carry. Appends the remaining answer text to sink.
Status flush_stream_rest(AiStreamState& state, std::string_view rest, std::string& sink);

// Length of the longest proper prefix of tag (1 to tag length - 1 bytes) that text ends
// with, or 0.
std::size_t partial_tag_length(std::string_view text, std::string_view tag);

}  // namespace tavro::local_ai
