/*
 * Percent-encodes and normalises URL paths, queries and fragments, serialises a WebUrl, and
 * resolves a path reference against a base. Each encode set is a byte predicate passed to the
 * percent_encode template. serialize_url_path splits on both slash kinds, drops "." segments and
 * pops on "..", including their percent-encoded spellings. resolve_path_reference cleans the
 * reference, takes off the fragment and then the query, and reuses serialize_url_path for the
 * rest.
 */
#include "tavro/common/web_url_serialize.hpp"

#include <vector>

namespace tavro {
namespace {

// Also covers DEL and every byte of a multi-byte UTF-8 sequence, so "é" (C3 A9) becomes "%C3%A9".
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }

bool in_path_set(unsigned char c) {
  if (in_c0_control_set(c)) return true;
  switch (c) {
    case ' ':
    case '"':
    case '#':
    case '<':
    case '>':
    case '?':
    case '`':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

// Unlike the path set, this set escapes the single quote but leaves '?', '`' and braces alone.
bool in_special_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         c == '\'';
}

bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

template <class InSet>
std::string percent_encode(std::string_view text, InSet in_set) {
  // Escapes use uppercase hex, and '%' itself is never escaped, so existing escapes pass through
  // unchanged.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// Only `text` is folded, and only ASCII letters, so `lower` must already be lowercase.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}

// Mixed case matches too, so "%2E%2e" is a double dot.
bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
         equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string clean_reference(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    // Tabs and line breaks are removed after the ends are trimmed, so " /a\tb " becomes "/ab".
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string serialize_url_path(std::string_view raw_path) {
  // The first slash opens the path; every later "/" or "\" ends a segment.
  if (!raw_path.empty() && (raw_path.front() == '/' || raw_path.front() == '\\')) {
    raw_path.remove_prefix(1);
  }
  std::vector<std::string> segments;
  std::string buffer;
  // The loop runs one step past the end so that the last segment is flushed.
  for (std::size_t i = 0; i <= raw_path.size(); ++i) {
    const bool at_end = i == raw_path.size();
    const bool slash = !at_end && (raw_path[i] == '/' || raw_path[i] == '\\');
    if (at_end || slash) {
      if (is_double_dot(buffer)) {
        if (!segments.empty()) segments.pop_back();
        // A final ".." leaves an empty segment, which keeps the trailing slash. "/a/b/.." gives
        // "/a/", "/a/../c" gives "/c", and ".." at the root has nothing to pop.
        if (!slash) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash) segments.emplace_back();
      } else {
        segments.push_back(buffer);
      }
      buffer.clear();
      continue;
    }
    // Segments are compared after encoding. Since '%' stays as is, a literal "%2e" still reaches
    // the dot checks.
    buffer += percent_encode(raw_path.substr(i, 1), in_path_set);
  }
  std::string out;
  // Empty input yields one empty segment, so the result is "/".
  for (const auto& segment : segments) out += "/" + segment;
  return out;
}

std::string percent_encode_url_path(std::string_view path) {
  return percent_encode(path, in_path_set);
}

// Host and credentials are appended without encoding. A password without a username yields
// ":password@".
std::string serialize_url(const WebUrl& url) {
  std::string out = url.scheme + "://";
  if (!url.username.empty() || !url.password.empty()) {
    out += url.username;
    if (!url.password.empty()) out += ":" + url.password;
    out += "@";
  }
  out += url.host;
  if (url.port) out += ":" + std::to_string(*url.port);
  out += serialize_url_path(url.path);
  if (url.query) out += "?" + percent_encode(*url.query, in_special_query_set);
  if (url.fragment) out += "#" + percent_encode(*url.fragment, in_fragment_set);
  return out;
}

std::optional<WebUrl> resolve_path_reference(const WebUrl& base, std::string_view reference) {
  const std::string input = clean_reference(reference);
  // Only references that start with a single slash or backslash are accepted. "//host" is refused,
  // and so is anything relative.
  if (input.empty() || (input[0] != '/' && input[0] != '\\')) return std::nullopt;
  if (input.size() > 1 && (input[1] == '/' || input[1] == '\\')) return std::nullopt;
  WebUrl target = base;
  target.query.reset();
  target.fragment.reset();
  std::string_view rest = input;
  // The fragment is cut first, so a '?' after '#' stays in the fragment.
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    target.fragment = percent_encode(rest.substr(hash + 1), in_fragment_set);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    target.query = percent_encode(rest.substr(question + 1), in_special_query_set);
    rest = rest.substr(0, question);
  }
  target.path = serialize_url_path(rest);
  return target;
}

}  // namespace tavro
