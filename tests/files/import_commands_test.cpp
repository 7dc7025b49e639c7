// pick_files and read_dropped_files as the pages call them.
#include "files/import_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "files/file_origin.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/language.hpp"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using testing_support::StoreTestApp;
using Operation = InMemoryKeychain::Operation;

const std::string kKeyText = "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=";

class ImportCommands : public ::testing::Test {
 protected:
  fs::path make_file(const std::string& name, std::string_view content = "Inhalt") {
    const fs::path path = t_.folder.path() / name;
    testing_support::write_file(path, content);
    return path;
  }
  void grant(const fs::path& path, std::chrono::steady_clock::duration age = 0s) {
    auto grants = t_.native->drop_grants.lock();
    (**grants)[fs::canonical(path).string()] = std::chrono::steady_clock::now() - age;
  }
  std::size_t grant_count() { return (*t_.native->drop_grants.lock())->size(); }
  std::shared_ptr<platform::ReplyProbe> drop(const std::vector<fs::path>& paths) {
    Json list = Json::array();
    for (const auto& path : paths) list.push_back(path.string());
    return t_.send("workspace", "read_dropped_files", {{"paths", list}});
  }
  // The FileOrigin inside a reply entry's token, under the stored workspace key.
  FileOrigin origin_of(const Json& entry) {
    auto key = base64_decode(*t_.keychain->peek("workspace-aes256-key"));
    auto origin = open_origin_token(entry["originToken"].get<std::string>(),
                                    SecretBytes(key->begin(), key->end()));
    EXPECT_TRUE(origin.ok());
    return origin.ok() ? *origin : FileOrigin{};
  }

  StoreTestApp t_;
};

TEST_F(ImportCommands, PickedFilesComeBackInOrderWithTokens) {
  const fs::path notes = make_file("notes.md", "# Titel");
  const fs::path scan = make_file("scan.pdf", "%PDF-1.4");
  t_.dialogs->answer_pick({notes, scan});

  auto answer = t_.send("bar", "pick_files");
  ASSERT_TRUE(answer->ok()) << answer->value();
  const Json reply = answer->value();
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0]["name"], "notes.md");
  EXPECT_EQ(reply[0]["bytes"], base64_encode(as_byte_view("# Titel")));
  EXPECT_EQ(reply[1]["name"], "scan.pdf");
  EXPECT_EQ(origin_of(reply[1]).canonical_path, scan.string());
  EXPECT_EQ(t_.keychain->item_count(), 1u);  // the workspace key was made for the tokens

  // The dialog as the student saw it.
  const auto shown = t_.dialogs->shown();
  ASSERT_EQ(shown.size(), 1u);
  const auto& dialog = std::get<platform::OpenFilesDialog>(shown[0]);
  const bool english = is_english();
  EXPECT_EQ(dialog.title, english ? "Choose context for Tavro" : "Kontext für Tavro auswählen");
  EXPECT_TRUE(dialog.multiple);
  ASSERT_EQ(dialog.filters.size(), 3u);
  EXPECT_EQ(dialog.filters[0].name, english ? "Documents and images" : "Dokumente und Bilder");
  EXPECT_EQ(dialog.filters[0].extensions.size(), 10u);
  EXPECT_EQ(dialog.filters[1].extensions,
            (std::vector<std::string>{"pdf", "docx", "xlsx", "csv", "txt", "md"}));
  EXPECT_EQ(dialog.filters[2].extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));
  EXPECT_EQ(dialog.buttons.accept, english ? "_Open" : "_Öffnen");
  EXPECT_EQ(dialog.buttons.cancel, english ? "_Cancel" : "_Abbrechen");
}

// The buttons are named by the program, so they follow the language the student chose rather
// than the system's.
TEST(ImportDialog, EveryTextIsInTheChosenLanguage) {
  const auto german = import_dialog(false);
  EXPECT_EQ(german.title, "Kontext für Tavro auswählen");
  EXPECT_EQ(german.buttons.accept, "_Öffnen");
  EXPECT_EQ(german.buttons.cancel, "_Abbrechen");
  const auto english = import_dialog(true);
  EXPECT_EQ(english.title, "Choose context for Tavro");
  EXPECT_EQ(english.buttons.accept, "_Open");
  EXPECT_EQ(english.buttons.cancel, "_Cancel");
  EXPECT_EQ(english.filters[1].name, "Documents");
  EXPECT_EQ(english.filters[2].name, "Images");
}

TEST_F(ImportCommands, PickingNothingTooManyOrABadFileReturnsNothingPartial) {
  // Cancelled (no scripted answer), then an empty choice.
  t_.dialogs->answer_pick({});
  for (int i = 0; i < 2; ++i) {
    auto answer = t_.send("workspace", "pick_files");
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), Json::array());
  }
  // thirteen files fail before anything is read or any key is made
  t_.dialogs->answer_pick(std::vector<fs::path>(13, t_.folder.path() / "missing.txt"));
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("workspace", "pick_files")), "FILE_COUNT");
  EXPECT_EQ(t_.keychain->total_calls(), 0u);

  // The first failing file fails the whole pick; an entry that is no local path is FILE_IO.
  const fs::path good = make_file("good.txt");
  t_.dialogs->answer_pick({good, make_file("bad.txt", std::string("\0", 1))});
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("workspace", "pick_files")), "UNSUPPORTED_FILE");
  t_.dialogs->answer_pick({good, fs::path()});
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("workspace", "pick_files")), "FILE_IO");

  {
    // No workspace key yet, and none can be stored.
    StoreTestApp fresh;
    fresh.keychain->set_failing(Operation::kStore, true);
    fresh.dialogs->answer_pick({good});
    EXPECT_EQ(StoreTestApp::code_of(*fresh.send("workspace", "pick_files")),
              "KEYCHAIN_UNAVAILABLE");
  }
  {
    // The key gone while a workspace sealed under it is stored: no new key is made for the
    // import, which would leave that workspace unreadable for good.
    StoreTestApp keyless;
    ASSERT_TRUE(keyless.send("workspace", "save_workspace", {{"data", "1"}})->ok());
    ASSERT_TRUE(keyless.keychain->remove(*keyless.keychain->open("workspace-aes256-key")).ok());
    keyless.dialogs->answer_pick({good});
    EXPECT_EQ(StoreTestApp::code_of(*keyless.send("workspace", "pick_files")),
              "WORKSPACE_KEY_MISSING");
    EXPECT_EQ(keyless.keychain->item_count(), 0u);
  }
}

TEST_F(ImportCommands, DroppedFilesNeedAFreshGrantEachTime) {
  const fs::path a = make_file("a.txt", "A");
  const fs::path b = make_file("b.csv", "x;y");
  grant(a);
  grant(b, 30s);

  auto answer = drop({b, a});
  ASSERT_TRUE(answer->ok()) << answer->value();
  ASSERT_EQ(answer->value().size(), 2u);
  EXPECT_EQ(answer->value()[0]["name"], "b.csv");
  EXPECT_EQ(answer->value()[1]["name"], "a.txt");
  EXPECT_EQ(grant_count(), 0u);

  // The same drop again: the grants were used.
  EXPECT_EQ(StoreTestApp::code_of(*drop({a})), "FILE_GRANT_REQUIRED");

  // A stale grant or a path never dropped refuses the whole call and consumes nothing.
  grant(a);
  grant(b, 121s);
  EXPECT_EQ(StoreTestApp::code_of(*drop({a, b})), "FILE_GRANT_REQUIRED");
  EXPECT_EQ(StoreTestApp::code_of(*drop({a, make_file("c.txt")})), "FILE_GRANT_REQUIRED");
  EXPECT_EQ(grant_count(), 2u);

  // The grant is found through the canonical form of the dropped path.
  const fs::path indirect = t_.folder.path() / "." / "a.txt";
  ASSERT_TRUE(drop({indirect})->ok());
}

TEST_F(ImportCommands, DroppedPathsAreCountedResolvedAndTheGrantIsGoneAfterAFailedRead) {
  EXPECT_EQ(StoreTestApp::code_of(*drop({})), "DROP_FILE_COUNT");
  const fs::path a = make_file("a.txt");
  EXPECT_EQ(StoreTestApp::code_of(*drop(std::vector<fs::path>(13, a))), "DROP_FILE_COUNT");
  // A dropped file that is gone by the time it is read is named and said to be missing.
  const auto gone = drop({t_.folder.path() / "gone.txt"});
  EXPECT_EQ(StoreTestApp::code_of(*gone), "FILE_IO");
  EXPECT_EQ(gone->value()["file"], "gone.txt");
  EXPECT_EQ(gone->value()["reason"], "missing");

  // Granted, but no supported file: the grant is spent all the same.
  const fs::path program = make_file("tool.txt", "MZ\x90");
  grant(program);
  EXPECT_EQ(StoreTestApp::code_of(*drop({program})), "UNSUPPORTED_FILE");
  EXPECT_EQ(grant_count(), 0u);

  EXPECT_EQ(t_.send("bar", "read_dropped_files", Json::object())->value(),
            Json("command read_dropped_files missing required key paths"));
  EXPECT_EQ(t_.send("bar", "read_dropped_files", {{"paths", {1}}})->value(),
            Json("invalid args `paths` for command `read_dropped_files`: expected a string, "
                 "found an integer at index 0"));

  t_.native->drop_grants.break_for_test();
  EXPECT_EQ(StoreTestApp::code_of(*drop({a})), "NATIVE_STATE");
}

}  // namespace
}  // namespace tavro::files
