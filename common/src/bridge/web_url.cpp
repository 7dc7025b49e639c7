/*
 * Parses http and https URLs along the lines of the WHATWG URL rules. Input is trimmed, the scheme
 * checked, slashes skipped, and the authority split into percent-encoded credentials, host and
 * port. parse_host turns the host into a serialised IPv6 literal, a dotted-decimal IPv4 address
 * from any accepted numeric notation, or a lower-case ASCII domain through UTS #46. Path, query
 * and fragment are split off as raw text with no further encoding or normalisation.
 */
#include "tavro/common/bridge/web_url.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "tavro/common/utf8.hpp"

namespace tavro {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Only called on bytes already known to be hex digits; any other byte gives a meaningless value.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string clean_input(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The userinfo percent-encode set of the URL rules.
bool in_userinfo_set(unsigned char c) {
  // Every control byte and every byte above 0x7E is encoded, so each byte of a multi-byte UTF-8
  // sequence is escaped on its own; '%' is not in the set, so escapes already present are kept.
  if (c < 0x20 || c > 0x7E) return true;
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
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

void append_percent_encoded(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_userinfo_set(c)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back('%');
  // High nibble then low nibble in upper case: a space becomes %20.
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // A domain also may not hold other C0 controls, '%' or DEL; a '%' left at this point is a
  // literal one or came from a decoded %25.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  // Always returns at least one part and keeps empty ones: "a." gives "a" and "", and "" gives one
  // empty part, so callers may take back() freely.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One IPv4 part: decimal, "0x" hexadecimal or leading-zero octal. Values are capped just
// above 2^32 so that no notation can overflow; the callers refuse anything that large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  // Examples: "0x1F" is 31, "017" is 15, "08" fails because 8 is no octal digit, and "0x" alone is
  // 0.
  constexpr std::uint64_t kCap = (std::uint64_t{1} << 32) + 1;
  for (const char c : part) {
    int digit = 0;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > kCap) value = kCap;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // A trailing empty label from a final dot is dropped once; a domain that is only empty text ends
  // in no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
    // Otherwise the last label still counts if it reads as an IPv4 number, e.g. "0x1f".
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // At most four numbers; an empty inner part, as in "1..2", fails in parse_ipv4_number.
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // All but the last number are single bytes and the last fills the remaining bytes, so its limit
  // is 256^(5 - n): 2^32 for one number, 2^8 for four.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Example "127.1": 1 + (127 << 24), serialised below as 127.0.0.1.
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out.push_back('.');
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

std::optional<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  // piece is the next 16-bit slot to fill; compress records the slot where "::" stood, and pieces
  // written after it are moved to the end once parsing stops.
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  const auto c = [&]() -> int { return at < input.size() ? input[at] : -1; };

  if (c() == ':') {
    // A leading ':' is only allowed as part of "::".
    if (at + 1 >= input.size() || input[at + 1] != ':') return std::nullopt;
    at += 2;
    ++piece;
    compress = piece;
  }
  while (c() != -1) {
    if (piece == 8) return std::nullopt;
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++at;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth digit fails below because it is neither '.', ':'
    // nor the end.
    while (length < 4 && c() != -1 && is_ascii_hex(static_cast<char>(c()))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(c())));
      ++at;
      ++length;
    }
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read were decimal, not hex: rewind and re-read them as the first IPv4
      // number, which needs two free pieces, hence piece at most 6.
      at -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++at;
          } else {
            return std::nullopt;
          }
        }
        if (c() == -1 || !is_ascii_digit(static_cast<char>(c()))) return std::nullopt;
        while (c() != -1 && is_ascii_digit(static_cast<char>(c()))) {
          const unsigned number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        // Two numbers fill one 16-bit piece, e.g. 1.2 gives 0x0102.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      ++at;
      // A ':' must be followed by more text; a trailing single colon fails.
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Pieces written after "::" slide to the end: for "1::2" the 2 moves from slot 2 to slot 7,
    // giving 1,0,0,0,0,0,0,2.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8;
  // Starting at 1 makes only runs of two or more zeros eligible, and the strict > keeps the first
  // of equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // A run at the start needs both colons; elsewhere the previous piece already wrote one.
      // "1::2" serialises as "[1::2]" and all zeros as "[::]".
      out += (i == 0) ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    unsigned value = address[i];
    do {
      // Lower-case hex without leading zeros: 0x0ab0 prints as "ab0".
      hex.insert(hex.begin(), kHex[value & 0xF]);
      value >>= 4;
    } while (value != 0);
    out += hex;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' not followed by two hex digits is kept as is: "ex%41mple" gives "exAmple", while "50%"
    // stays "50%".
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
        is_ascii_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 ToASCII as browsers run it: non-transitional, bidi and joiner checks on, STD3
// rules off, and neither hyphen placement nor DNS lengths verified.
std::optional<std::string> uts46_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened for each call and closed by IdnaDeleter when idna leaves scope.
  std::unique_ptr<UIDNA, IdnaDeleter> idna(uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
  if (U_FAILURE(status) || !idna) return std::nullopt;
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // A first guess at the output size; on overflow the second attempt uses the length ICU reported.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // Errors in kIgnored are tolerated; any other flagged problem, such as a bidi or joiner
    // violation, rejects the domain.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (const char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool punycode_label = false;
  if (ascii) {
    for (const auto label : split_dots(domain)) {
      if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
          label[2] == '-' && label[3] == '-') {
        punycode_label = true;
      }
    }
  }
  std::string result;
  // Pure ASCII with no xn-- label only needs lower-casing, e.g. "Example.COM" becomes
  // "example.com"; non-ASCII bytes or a punycode label go through UTS #46 so those labels are
  // checked too.
  if (ascii && !punycode_label) {
    result = domain;
    for (char& c : result) c = ascii_lower(c);
  } else {
    auto mapped = uts46_to_ascii(domain);
    if (!mapped) return std::nullopt;
    result = std::move(*mapped);
  }
  // An empty result or any forbidden byte rejects the domain, whichever path produced it.
  if (result.empty()) return std::nullopt;
  for (const char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

std::optional<std::string> parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  const std::string decoded = percent_decode(input);
  std::string_view domain = decoded;
  if (domain.starts_with("\xEF\xBB\xBF")) domain.remove_prefix(3);
  // Ill-formed UTF-8 would decode to U+FFFD, which no host may hold.
  if (!is_valid_utf8(domain)) return std::nullopt;
  auto ascii = domain_to_ascii(std::string(domain));
  if (!ascii) return std::nullopt;
  // A host whose last label is numeric must be a valid IPv4 address: "a.1" is refused, since "a"
  // is no number.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// A backslash ends the authority as well, because it stands for '/' in web URLs.
bool is_authority_end(char c) { return c == '/' || c == '?' || c == '#' || c == '\\'; }

}  // namespace

std::optional<WebUrl> parse_http_url(std::string_view text) {
  const std::string input = clean_input(text);
  std::size_t at = 0;

  // Scheme: a letter, then letters, digits, "+", "-" or "."; then ":".
  if (input.empty() || !is_ascii_alpha(input[0])) return std::nullopt;
  WebUrl url;
  while (at < input.size() && input[at] != ':') {
    const char c = input[at];
    if (!(is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
      return std::nullopt;
    }
    url.scheme.push_back(ascii_lower(c));
    ++at;
  }
  if (at == input.size()) return std::nullopt;
  ++at;  // ":"
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  const std::uint16_t default_port = url.scheme == "http" ? 80 : 443;

  // Any number of slashes or backslashes precede the authority of a web URL.
  while (at < input.size() && (input[at] == '/' || input[at] == '\\')) ++at;

  // Zero slashes are accepted too, so "http:example.com" has host example.com.
  std::size_t authority_end = at;
  while (authority_end < input.size() && !is_authority_end(input[authority_end])) {
    ++authority_end;
  }
  std::string_view authority = std::string_view(input).substr(at, authority_end - at);

  // Credentials end at the last "@"; an earlier "@" belongs to them, encoded.
  const std::size_t last_at = authority.rfind('@');
  if (last_at != std::string_view::npos) {
    bool password_token_seen = false;
    for (const char c : authority.substr(0, last_at)) {
      // The first ':' splits username from password and is dropped; later colons go into the
      // password, where ':' is in the encode set and becomes %3A.
      std::string& target = password_token_seen ? url.password : url.username;
      if (c == '@') {
        target += "%40";
      } else if (c == ':' && !password_token_seen) {
        password_token_seen = true;
      } else {
        append_percent_encoded(target, static_cast<unsigned char>(c));
      }
    }
    authority.remove_prefix(last_at + 1);
    // Nothing after the last '@' leaves no host, which is refused.
    if (authority.empty()) return std::nullopt;
  }

  // Host up to the first ":" outside brackets, then an all-digit port.
  bool inside_brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    // Brackets are tracked so the colons of an IPv6 literal are not taken for the port separator.
    if (authority[i] == '[') inside_brackets = true;
    if (authority[i] == ']') inside_brackets = false;
    if (authority[i] == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) return std::nullopt;
  auto host = parse_host(host_text);
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  if (colon != std::string_view::npos) {
    const std::string_view port_text = authority.substr(colon + 1);
    std::uint32_t port = 0;
    for (const char c : port_text) {
      if (!is_ascii_digit(c)) return std::nullopt;
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked at every digit, so a long digit string cannot overflow port.
      if (port > 65535) return std::nullopt;
    }
    if (!port_text.empty() && port != default_port) url.port = static_cast<std::uint16_t>(port);
  }

  const std::string_view rest = std::string_view(input).substr(authority_end);
  // The fragment begins at the first '#', and the query at the first '?' before it; a '?' inside
  // the fragment stays there.
  const std::size_t hash = rest.find('#');
  const std::string_view before_fragment = rest.substr(0, hash);
  if (hash != std::string_view::npos) url.fragment = std::string(rest.substr(hash + 1));
  const std::size_t question = before_fragment.find('?');
  url.path = std::string(before_fragment.substr(0, question));
  if (question != std::string_view::npos) {
    url.query = std::string(before_fragment.substr(question + 1));
  }
  return url;
}

}  // namespace tavro
