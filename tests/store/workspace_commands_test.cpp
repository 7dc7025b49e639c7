// load_workspace and save_workspace as the pages call them.
#include <gtest/gtest.h>

#include <string>

#include "store/store_test_app.hpp"
#include "store/workspace_draft.hpp"
#include "tavro/common/in_memory_keychain.hpp"

namespace tavro::store {
namespace {

using platform::EmittedEvent;
using platform::Json;
using testing_support::StoreTestApp;

// The update event names the window that saved, and the loop below expects it in both windows, the
// saver's own included.
const EmittedEvent kUpdatedByBar{"tavro:workspace-updated", R"({"windowLabel":"bar"})"};

TEST(WorkspaceCommands, SaveFromOneWindowIsLoadedInTheOtherAndAnnouncedToBoth) {
  StoreTestApp t;
  // With nothing stored, load_workspace replies JSON null rather than an error.
  auto empty = t.send("workspace", "load_workspace");
  ASSERT_TRUE(empty->ok()) << empty->value();
  EXPECT_EQ(empty->value(), Json(nullptr));
  EXPECT_EQ(t.keychain->total_calls(), 0u);  // nothing stored: no key looked for, none made

  const std::string draft = R"({"sources":[],"chat":["Hallo"]})";
  // A null expectedHash says the window holds no revision. That is accepted here only because
  // nothing is stored yet; the second test shows it conflicting once a draft exists.
  auto saved = t.send("bar", "save_workspace", {{"data", draft}, {"expectedHash", nullptr}});
  ASSERT_TRUE(saved->ok()) << saved->value();
  // The reply is the new revision, which is workspace_revision of the exact draft bytes, not of a
  // reformatted copy.
  EXPECT_EQ(saved->value(), Json(workspace_revision(as_byte_view(draft))));
  EXPECT_TRUE(std::filesystem::is_regular_file(t.workspace_file()));
  // The sealed file is owner-only, read and write.
  EXPECT_EQ(testing_support::file_mode(t.workspace_file()), 0600u);
  // The first save creates the single keychain item the draft is sealed with.
  EXPECT_EQ(t.keychain->item_count(), 1u);
  for (const char* window : {"bar", "workspace"}) {
    EXPECT_EQ(t.platform.events(window), std::vector<EmittedEvent>{kUpdatedByBar}) << window;
  }

  auto loaded = t.send("workspace", "load_workspace");
  ASSERT_TRUE(loaded->ok());
  EXPECT_EQ(loaded->value(), Json(draft));

  // The same text again (even on a stale revision): same reply, no event.
  t.platform.clear_events();
  // An identical text is accepted whatever expectedHash says and answered with the stored
  // revision, so a stale revision is harmless here.
  auto again = t.send("workspace", "save_workspace", {{"data", draft}, {"expectedHash", "stale"}});
  EXPECT_EQ(again->value(), saved->value());
  EXPECT_TRUE(t.platform.events("bar").empty());
  EXPECT_TRUE(t.platform.events("workspace").empty());
}

TEST(WorkspaceCommands, ConflictAndInvalidDraftsLeaveTheStoreAlone) {
  StoreTestApp t;
  // The save carries no expectedHash and succeeds because the store is empty. After it, every case
  // below meets a stored draft.
  ASSERT_TRUE(t.send("bar", "save_workspace", {{"data", "[1]"}})->ok());
  const std::string sealed = testing_support::read_file(t.workspace_file());

  struct Case {
    Json args;
    std::string code;
  };
  // The first two cases conflict because a draft is stored and the revision is absent or wrong.
  // The last three are invalid: an empty text, an unfinished value, and a value followed by more
  // text.
  const Case cases[] = {
      {{{"data", "[2]"}}, "WORKSPACE_CONFLICT"},
      {{{"data", "[2]"}, {"expectedHash", std::string(64, '0')}}, "WORKSPACE_CONFLICT"},
      {{{"data", ""}, {"expectedHash", nullptr}}, "WORKSPACE_INVALID"},
      {{{"data", "{"}}, "WORKSPACE_INVALID"},
      {{{"data", "[2] x"}}, "WORKSPACE_INVALID"},
  };
  for (const auto& c : cases) {
    auto answer = t.send("workspace", "save_workspace", c.args);
    EXPECT_EQ(StoreTestApp::code_of(*answer), c.code) << c.args.dump();
  }
  // Byte equality shows no refused save rewrote the file.
  EXPECT_EQ(testing_support::read_file(t.workspace_file()), sealed);
  EXPECT_EQ(t.platform.events("workspace").size(), 1u);  // the first save only
}

TEST(WorkspaceCommands, MalformedArgumentsAreRefusedByTheCommandLayer) {
  StoreTestApp t;
  // These replies are plain strings from argument decoding, so they are produced before the store
  // is touched, and no file exists afterwards.
  EXPECT_EQ(t.send("bar", "save_workspace", Json::object())->value(),
            Json("command save_workspace missing required key data"));
  EXPECT_EQ(t.send("bar", "save_workspace", {{"data", 5}})->value(),
            Json("invalid args `data` for command `save_workspace`: expected a string, found an "
                 "integer"));
  EXPECT_EQ(t.send("bar", "save_workspace", {{"data", "[]"}, {"expectedHash", 1}})->value(),
            Json("invalid args `expectedHash` for command `save_workspace`: expected a string, "
                 "found an integer"));
  EXPECT_FALSE(std::filesystem::exists(t.workspace_file()));
}

// A window saves what changed; the other is given the patches since the revision it holds.
TEST(WorkspaceCommands, PatchesTravelBothWays) {
  StoreTestApp t;
  const std::string draft = R"({"m":["Hallo"]})";
  const std::string first = t.send("workspace", "save_workspace", {{"data", draft}})->value();
  t.platform.clear_events();

  // The offset counts characters of the draft: `{"m":["Hallo` is 12 long, so at 12 the text "
  // Welt" lands just before the closing quote.
  const Json patch = {{"at", 12}, {"remove", 0}, {"insert", " Welt"}};
  // A patch is applied against expectedHash, here the revision the first save returned.
  auto second = t.send("workspace", "save_workspace", {{"patch", patch}, {"expectedHash", first}});
  ASSERT_TRUE(second->ok()) << second->value();
  EXPECT_EQ(t.send("bar", "load_workspace")->value(), Json(R"({"m":["Hallo Welt"]})"));
  const EmittedEvent updated{"tavro:workspace-updated", R"({"windowLabel":"workspace"})"};
  EXPECT_EQ(t.platform.events("bar"), std::vector<EmittedEvent>{updated});

  // Since first, the reply is the one patch saved after it. Since the current revision, the patch
  // list is empty. Since "", which matches no revision, the reply carries the whole text instead.
  EXPECT_EQ(t.send("bar", "load_workspace", {{"since", first}})->value(),
            (Json{{"revision", second->value()}, {"patches", Json::array({patch})}}));
  EXPECT_EQ(t.send("bar", "load_workspace", {{"since", second->value()}})->value(),
            (Json{{"revision", second->value()}, {"patches", Json::array()}}));
  EXPECT_EQ(t.send("bar", "load_workspace", {{"since", ""}})->value(),
            (Json{{"revision", second->value()}, {"text", R"({"m":["Hallo Welt"]})"}}));

  // A patch needs the revision it changes; a malformed one is refused by the command layer.
  EXPECT_EQ(StoreTestApp::code_of(*t.send("bar", "save_workspace", {{"patch", patch}})),
            "WORKSPACE_CONFLICT");
  // Each bad patch is refused at decoding: a number, a negative offset, a missing remove, and a
  // missing insert. The message names the found type as an integer for the number and as an object
  // otherwise.
  for (const Json& bad : {Json(5), Json{{"at", -1}, {"remove", 0}, {"insert", ""}},
                          Json{{"at", 1}, {"insert", ""}}, Json{{"at", 1}, {"remove", 0}}}) {
    EXPECT_EQ(t.send("bar", "save_workspace", {{"patch", bad}, {"expectedHash", first}})->value(),
              Json("invalid args `patch` for command `save_workspace`: expected a patch {at, "
                   "remove, insert}, found " +
                   std::string(bad.is_number() ? "an integer" : "an object")))
        << bad.dump();
  }
}

TEST(WorkspaceCommands, BrokenStoreLockAndMissingKeyAreReported) {
  {
    StoreTestApp t;
    // A broken store lock makes both commands fail with NATIVE_STATE.
    t.native->store_lock.break_for_test();
    EXPECT_EQ(StoreTestApp::code_of(*t.send("bar", "load_workspace")), "NATIVE_STATE");
    EXPECT_EQ(StoreTestApp::code_of(*t.send("bar", "save_workspace", {{"data", "1"}})),
              "NATIVE_STATE");
  }
  {
    // A stored draft whose key is gone: both commands fail, the file stays.
    StoreTestApp t;
    ASSERT_TRUE(t.send("bar", "save_workspace", {{"data", "1"}})->ok());
    // The key is removed while the sealed file stays.
    ASSERT_EQ(t.keychain->remove(*t.keychain->open("workspace-aes256-key")).value(),
              KeychainRemoval::kRemoved);
    EXPECT_EQ(StoreTestApp::code_of(*t.send("bar", "load_workspace")), "WORKSPACE_KEY_MISSING");
    EXPECT_EQ(StoreTestApp::code_of(*t.send("bar", "save_workspace", {{"data", "2"}})),
              "WORKSPACE_KEY_MISSING");
    // Neither failed command created a replacement key, since one would leave the stored file
    // unreadable.
    EXPECT_EQ(t.keychain->item_count(), 0u);  // no key is made over the stored file
    EXPECT_TRUE(std::filesystem::exists(t.workspace_file()));
  }
}

}  // namespace
}  // namespace tavro::store
