// The application context: the fixed facts the rest of the program reads.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "context/context.hpp"
#include "context/policies.hpp"

namespace tavro::context {
namespace {

// A local static, built once on first use and then shared by every test here.
const Context& context() {
  static const auto built = build_context();
  return *built;
}

// EVP_DecodeBlock counts padding as zero bytes in its result, so one byte per trailing '=' is
// removed; for example "QQ==" reports 3 bytes, cut to 1, and invalid input gives an empty string.
std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n) - (text.ends_with("==")  ? 2
                                            : text.ends_with("=") ? 1
                                                                  : 0));
  return out;
}

TEST(Context, ConfigurationAndPackage) {
  const auto& config = context().config;
  EXPECT_EQ(config.product_name, "Tavro");
  EXPECT_EQ(config.version, "1.1.1");
  EXPECT_EQ(config.identifier, "com.tavro.desktop");
  // Fixed lengths make any change to either policy text fail here.
  EXPECT_EQ(config.release_policy.size(), 260u);
  EXPECT_EQ(config.development_policy.size(), 302u);
  // Pages connect to their own origin only: an address outside the program's own is somewhere
  // a page script could send what it learnt.
  EXPECT_NE(config.release_policy.find("; connect-src 'self'; "), std::string::npos);
  EXPECT_EQ(config.release_policy.find("ipc"), std::string::npos);
  EXPECT_NE(config.development_policy.find(
                "; connect-src 'self' http://localhost:1420 ws://localhost:1420;"),
            std::string::npos);
  // The development policy is the release one plus the development server.
  std::string widened = config.release_policy;
  // Inserting before "; worker-src" puts the server addresses at the end of connect-src, as the
  // check above requires; the inserted text is 42 characters, so 260 + 42 = 302.
  widened.insert(widened.find("; worker-src"), " http://localhost:1420 ws://localhost:1420");
  EXPECT_EQ(config.development_policy, widened);
  EXPECT_EQ(config.capabilities,
            (std::vector<std::string>{"tavro-local", "tavro-updates", "tavro-avatar-state",
                                      "tavro-cloud-bootstrap", "tavro-widget-drop",
                                      "tavro-bar-page", "tavro-diagnostics", "tavro-first-start"}));
  EXPECT_EQ(context().package.name, "tavro-desktop");
  EXPECT_EQ(context().package.version, "1.1.1");
  EXPECT_EQ(context().package.description, "Tavro native student document assistant");
}

TEST(Context, UpdaterEntry) {
  // at() throws if there is no updater entry, failing the test instead of reading an empty value.
  const auto& updater = context().config.plugins.at("updater");
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  // The comparison follows the listed order, so both the keys and their order matter.
  EXPECT_EQ(keys, (std::vector<std::string>{"allowDowngrades", "endpoints", "pubkey",
                                            "requireSignedVersion", "windows"}));
  EXPECT_EQ(updater["allowDowngrades"], false);
  EXPECT_EQ(updater["requireSignedVersion"], true);
  EXPECT_EQ(updater["windows"], (nlohmann::ordered_json{{"installMode", "passive"}}));
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const std::string endpoint = updater["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/update/{{target}}/{{arch}}/{{current_version}}")) << endpoint;

  // The key is the base64 of a minisign public-key file: a comment line, then an Ed25519 key
  // record ("Ed", 8-byte key id, 32-byte key) in base64.
  const std::string pubkey = updater["pubkey"];
  ASSERT_EQ(pubkey.size(), 152u);
  const std::string file = base64_decode(pubkey);
  ASSERT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
  const auto line_end = file.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  std::string record_text = file.substr(line_end + 1);
  ASSERT_TRUE(record_text.ends_with("\n"));
  record_text.pop_back();
  const std::string record = base64_decode(record_text);
  // 42 bytes: the 2-byte "Ed" tag, an 8-byte key id and a 32-byte key.
  ASSERT_EQ(record.size(), 42u);
  EXPECT_EQ(record.substr(0, 2), "Ed");
}

TEST(Context, DefaultWindowIcon) {
  const auto& icon = context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels are stored row by row at four bytes each, so the alpha of (x, y) sits at (y × 32 + x) ×
  // 4 + 3; 32 × 32 × 4 = 4096 bytes.
  auto alpha = [&](std::size_t x, std::size_t y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);      // rounded corner
  EXPECT_EQ(alpha(16, 28), 255);  // body
}

TEST(Context, ResolvedPermissionTables) {
  const auto& permissions = context().permissions;
  // 51 allowed commands, each with a single grant, and no deny entries.
  EXPECT_EQ(permissions.allowed.size(), 51u);
  EXPECT_TRUE(permissions.denied.empty());
  for (const auto& grants : permissions.allowed) {
    EXPECT_EQ(grants.entries.size(), 1u) << grants.command;
  }
  // Strictly increasing commands show the table is sorted with no command listed twice.
  for (std::size_t i = 1; i < permissions.allowed.size(); ++i) {
    EXPECT_LT(permissions.allowed[i - 1].command, permissions.allowed[i].command);
  }
  // The application's manifest: an allow and a deny permission for each of its 42 commands.
  ASSERT_FALSE(permissions.manifests.empty());
  const auto& app = permissions.manifests[0];
  EXPECT_EQ(app.name, "__app-acl__");
  // 42 commands, each with an allow and a deny permission: 42 × 2 = 84.
  EXPECT_EQ(app.permissions.size(), 84u);
  bool found = false;
  for (const auto& permission : app.permissions) {
    if (permission.identifier == "allow-read-cloud-bootstrap") {
      // found takes the contents of the match into account, so the right identifier with other
      // allow or deny lists still fails.
      found = permission.allow.size() == 1 && permission.allow[0] == "read_cloud_bootstrap" &&
              permission.deny.empty();
    }
  }
  EXPECT_TRUE(found);
}

// make_context builds a second context on the calling thread; it must equal the shared one in
// plugins and asset count.
TEST(Context, BuildsTheSameOnItsOwnThreadAsHere) {
  const Context here = make_context();
  EXPECT_EQ(here.config.plugins, context().config.plugins);
  EXPECT_EQ(here.assets.entries().size(), context().assets.entries().size());
}

}  // namespace
}  // namespace tavro::context
