// Which scripts of a built page need a hash in the page's policy, and the hash form.
#include <gtest/gtest.h>

#include "script_hashes.hpp"

namespace tavro::tools {
namespace {

// printf 'alert(1)' | openssl dgst -sha256 -binary | base64
constexpr const char* kAlertHash = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";
// The hash of no bytes at all.
constexpr const char* kEmptyHash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

TEST(ScriptHashes, HashForm) {
  EXPECT_EQ(sha256_source("alert(1)"), kAlertHash);
  EXPECT_EQ(sha256_source(""), kEmptyHash);
}

TEST(ScriptHashes, InlineScriptsOfAPage) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> hashes;
  };
  const std::vector<Case> cases = {
      {"built page with module file",
       R"(<script type="module" crossorigin src="/assets/i.js"></script>)",
       {}},
      {"inline script", "<p>x</p><script>alert(1)</script>", {kAlertHash}},
      {"tag name in capitals", "<SCRIPT type=module>alert(1)</Script>", {kAlertHash}},
      {"src with blanks around =", "<script src = '/a.js'>alert(1)</script>", {}},
      {"data-src is not src", "<script data-src=\"x\">alert(1)</script>", {kAlertHash}},
      {"empty inline script", "<script></script>", {kEmptyHash}},
      {"other elements starting alike", "<scripts>alert(1)</scripts><noscript>x</noscript>", {}},
      {"in page order",
       "<script>alert(1)</script><script src=/x.js></script><script></script>",
       {kAlertHash, kEmptyHash}},
      {"unclosed script", "<script>alert(1)", {}},
      {"no scripts", "<!doctype html><title>Tavro</title>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_script_hashes(c.html), c.hashes) << c.name;
}

}  // namespace
}  // namespace tavro::tools
