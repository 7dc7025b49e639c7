#include "local_ai/block_cutter.hpp"

#include <algorithm>

#include "local_ai/ai_errors.hpp"
#include "local_ai/text_util.hpp"

namespace tavro::local_ai {

Status BlockCutter::append(std::string_view chunk) {
  if (buffered() + chunk.size() > kMaxBlockBuffer) return errors::event_too_large();
  // Drop consumed bytes before growing, so the buffer never holds more than one block's worth
  // of history.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    searched_ -= std::min(searched_, start_);
    start_ = 0;
  }
  buffer_.append(chunk);
  return Ok{};
}

Result<std::optional<std::string_view>> BlockCutter::next_block() {
  const std::string_view view(buffer_);
  std::size_t end = std::string_view::npos;
  std::size_t delimiter = 0;
  const std::size_t from = std::max(start_, searched_);
  if (lines_) {
    end = view.find('\n', from);
    delimiter = 1;
  } else {
    const std::size_t lf = view.find("\n\n", from);
    const std::size_t crlf = view.find("\r\n\r\n", from);
    if (crlf < lf) {
      end = crlf;
      delimiter = 4;
    } else if (lf != std::string_view::npos) {
      end = lf;
      delimiter = 2;
    }
  }
  if (end == std::string_view::npos) {
    // A delimiter is at most 4 bytes: one that begins earlier would have been found.
    const std::size_t keep = lines_ ? 0 : 3;
    searched_ = std::max(start_, view.size() - std::min(view.size(), keep));
    return std::optional<std::string_view>();
  }
  const std::string_view block = view.substr(start_, end - start_);
  start_ = end + delimiter;
  searched_ = start_;
  if (!is_valid_utf8(block)) return errors::invalid_response();
  return std::optional<std::string_view>(block);
}

std::string BlockCutter::take_rest() {
  std::string rest = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  searched_ = 0;
  return rest;
}

}  // namespace tavro::local_ai
