/*
 * Pulls the access token out of session JSON in one SAX pass, without building the document.
 * TokenFinder counts nesting depth and remembers whether the last key at depth 1 was
 * "access_token", so only that member's string value is copied, and every string value it receives
 * is wiped. access_token_of then judges the finder's final state, read_access_token feeds it the
 * stored session text and wipes that text, and add_bearer_auth builds the header value.
 */
#include "cloud/access_token.hpp"

#include <nlohmann/json.hpp>

#include "cloud/cloud_errors.hpp"
#include "store/session_store.hpp"

namespace tavro::cloud {
namespace {

// Walks the session text without building it: only the top-level "access_token" string is
// copied out, into wiping memory.
class TokenFinder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<SecretText> token;
  bool token_seen_invalid = false;
  bool top_is_object = false;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  // A string right after the key at depth 1 becomes the token and clears an earlier invalid mark,
  // so a later valid duplicate replaces an earlier bad one; the parser's string buffer is wiped
  // afterwards whether or not it was the token.
  bool string(string_t& value) override {
    if (at_token_value()) {
      token = SecretText(value);
      token_seen_invalid = false;
    }
    wipe_memory(value.data(), value.size());
    expecting_token_ = false;
    return true;
  }
  bool binary(binary_t&) override { return scalar(); }
  // Members of the top-level object sit at depth 1, so in {"a":{"access_token":"x"}} the inner key
  // arrives at depth 2 and never sets expecting_token_.
  bool start_object(std::size_t) override {
    if (depth_ == 0) top_is_object = true;
    enter();
    return true;
  }
  bool key(string_t& name) override {
    expecting_token_ = depth_ == 1 && name == "access_token";
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    enter();
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  // Returning false makes sax_parse stop and return false, which access_token_of reports as
  // SESSION_UNREADABLE.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool at_token_value() const { return expecting_token_ && depth_ == 1; }
  // A non-string value for the member drops any token seen so far:
  // {"access_token":"a","access_token":1} fails, while {"access_token":1,"access_token":"a"}
  // yields "a".
  void mark_invalid() {
    token.reset();
    token_seen_invalid = true;
  }
  bool scalar() {
    if (at_token_value()) mark_invalid();
    expecting_token_ = false;
    return true;
  }
  void enter() {
    if (at_token_value()) mark_invalid();
    expecting_token_ = false;
    ++depth_;
  }

  std::size_t depth_ = 0;
  bool expecting_token_ = false;
};

}  // namespace

Result<SecretText> access_token_of(std::string_view session) {
  TokenFinder finder;
  const bool parsed = nlohmann::json::sax_parse(session, &finder);
  if (!parsed) return errors::session_unreadable();
  // A later duplicate of the member wins, as in a JSON object read the usual way.
  if (!finder.top_is_object || !finder.token || finder.token_seen_invalid ||
      finder.token->empty() || finder.token->size() > kAccessTokenLimit) {
    return errors::session_token_invalid();
  }
  // Reached only for a top-level object whose last "access_token" member is a string of 1 to 8,191
  // bytes.
  return std::move(*finder.token);
}

Result<SecretText> read_access_token(app::App& app, const std::string& supabase_url) {
  auto session = store::load_session(app, supabase_url);
  if (!session) return std::move(session).error();
  if (!*session) return errors::auth_required();
  auto token = access_token_of(**session);
  // The session text is wiped on both outcomes of access_token_of, before the result is returned.
  wipe_memory((*session)->data(), (*session)->size());
  return token;
}

SecretText add_bearer_auth(const SecretText& token) {
  std::string value = "Bearer ";
  value.append(token.view());
  SecretText header(value);
  // The plain std::string copy is wiped once its bytes are in the SecretText.
  wipe_memory(value.data(), value.size());
  return header;
}

}  // namespace tavro::cloud
