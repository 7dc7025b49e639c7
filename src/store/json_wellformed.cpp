/*
 * Checks a text against the JSON grammar in one forward pass of a Scanner over its bytes. run is a
 * loop with three states: a value is wanted, an object key is wanted, or a value has just ended.
 * The stack of open containers lives in a vector, so depth costs heap memory rather than
 * recursion. scalar, string and number each consume one token at the current position, and a false
 * from any of them refuses the whole text.
 */
#include "store/json_wellformed.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tavro/common/utf8.hpp"

namespace tavro::store {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Returns true only when the position reaches the end right after the outermost value is
  // finished; every path out of the loop is a return.
  bool run() {
    // Open containers, innermost last: true for an object, false for an array.
    std::vector<bool> open;
    // kKey follows "{" and each "," inside an object, kValue follows ":", "[" and each "," inside
    // an array, and kAfterValue follows any finished value.
    enum class Want { kValue, kKey, kAfterValue } want = Want::kValue;
    for (;;) {
      skip_white_space();
      if (at_end()) return false;
      const char c = peek();
      switch (want) {
        case Want::kValue:
          if (c == '{' || c == '[') {
            ++at_;
            skip_white_space();
            const char close = c == '{' ? '}' : ']';
            // An empty "{}" or "[ ]" is consumed here whole and never pushed, so kKey can refuse
            // "}" and kValue can refuse "]"; this keeps out "{,}" and trailing commas such as
            // "[1,]".
            if (!at_end() && peek() == close) {
              ++at_;
              want = Want::kAfterValue;
            } else {
              open.push_back(c == '{');
              want = c == '{' ? Want::kKey : Want::kValue;
            }
          } else {
            if (!scalar()) return false;
            want = Want::kAfterValue;
          }
          break;
        case Want::kKey:
          if (c != '"' || !string()) return false;
          skip_white_space();
          if (at_end() || peek() != ':') return false;
          ++at_;
          want = Want::kValue;
          break;
        case Want::kAfterValue:
          if (open.empty()) return false;  // something after the one value
          if (c == ',') {
            ++at_;
            want = open.back() ? Want::kKey : Want::kValue;
          } else if (c == (open.back() ? '}' : ']')) {
            ++at_;
            open.pop_back();
            // Closing the outermost container ends the text, so "[1] [2]" is refused.
            if (open.empty()) {
              skip_white_space();
              return at_end();
            }
          } else {
            return false;
          }
          break;
      }
      // Catches a top-level scalar or empty container such as "5" or "{}": nothing is open, so
      // that value must be the whole text.
      if (want == Want::kAfterValue && open.empty()) {
        skip_white_space();
        return at_end();
      }
    }
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }
  unsigned char byte() const { return static_cast<unsigned char>(text_[at_]); }

  void skip_white_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++at_;
    }
  }

  bool scalar() {
    const char c = peek();
    if (c == '"') return string();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    return false;
  }

  bool literal(std::string_view word) {
    // substr clips at the end of the text, so a short tail such as "tru" compares unequal instead
    // of reading past it.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool digits() {
    const std::size_t start = at_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  bool number() {
    if (peek() == '-') ++at_;
    if (at_end()) return false;
    // A leading zero takes no more digits: for "01" the number stops after "0", and the "1" then
    // fails as the next token.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (!at_end() && peek() == '.') {
      ++at_;
      // A fraction or an exponent needs at least one digit, so "1." and "1e+" are refused.
      if (!digits()) return false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++at_;
      if (!digits()) return false;
    }
    return true;
  }

  static bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // Skips 8 bytes at a time while none of them is a quote, a backslash, a control character
  // or part of a multi-byte character: drafts are mostly plain text.
  void skip_plain_string_bytes() {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto has_zero_byte = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    while (text_.size() - at_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + at_, sizeof word);
      // A set high bit marks a non-ASCII byte. XOR with a repeated quote or backslash turns that
      // byte into zero, which has_zero_byte finds. The last test finds a byte below 0x20.
      const bool special = (word & kHighs) != 0 || has_zero_byte(word ^ (kOnes * '"')) ||
                           has_zero_byte(word ^ (kOnes * '\\')) ||
                           ((word - kOnes * 0x20) & ~word & kHighs) != 0;
      // The special byte is left to the byte-by-byte loop in string, as are the last bytes when
      // fewer than 8 remain.
      if (special) return;
      at_ += 8;
    }
  }

  // Called only where the current byte is a quote, from kKey and from scalar.
  bool string() {
    ++at_;  // the opening quote
    while (!at_end()) {
      skip_plain_string_bytes();
      if (at_end()) break;
      const unsigned char b = byte();
      if (b == '"') {
        ++at_;
        return true;
      }
      if (b == '\\') {
        ++at_;
        if (at_end()) return false;
        const char e = peek();
        ++at_;
        if (e == 'u') {
          // The four digits are only checked for being hex; their value is never read.
          if (text_.size() - at_ < 4) return false;
          for (int i = 0; i < 4; ++i) {
            if (!is_hex(text_[at_ + static_cast<std::size_t>(i)])) return false;
          }
          at_ += 4;
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                   e != 'r' && e != 't') {
          return false;
        }
      } else if (b < 0x20) {
        return false;
      } else if (b < 0x80) {
        ++at_;
      } else if (!decode_utf8_scalar(text_, at_)) {
        return false;
      }
    }
    return false;  // unterminated
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool is_well_formed_json(std::string_view text) noexcept {
  try {
    return Scanner(text).run();
  } catch (...) {
    return false;  // no memory for the nesting record: not a draft we can accept
  }
}

}  // namespace tavro::store
