// save_export as the pages call it: checks before the dialog, the token, the overwrite guard,
// and where the dialog opens.
#include "files/export_command.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "files/save_folder.hpp"
#include "platform/user_folders.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/language.hpp"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing_support::read_file;
using testing_support::StoreTestApp;
using testing_support::write_file;
using Operation = InMemoryKeychain::Operation;

// The bytes each save sends by default; the tests read the target back and compare it with this
// text.
const std::string kResult = "%PDF-1.7 new result";

class ExportCommand : public ::testing::Test {
 protected:
  // Imports `name` through a drop and gives its token.
  std::string import(const fs::path& path) {
    // Stamps a fresh drop grant under the canonical path and releases the lock before sending,
    // because the command takes the grant from this same map.
    auto grants = t_.native->drop_grants.lock();
    (**grants)[fs::canonical(path).string()] = std::chrono::steady_clock::now();
    grants.reset();
    auto answer = t_.send("workspace", "read_dropped_files", {{"paths", {path.string()}}});
    EXPECT_TRUE(answer->ok()) << answer->value();
    // The reply has one entry per path sent, and the token is the first entry's originToken.
    return answer->value()[0]["originToken"].get<std::string>();
  }

  // Sends save_export on the workspace channel; a token goes in expectedOrigin, and without one
  // that key is left out entirely.
  std::shared_ptr<platform::ReplyProbe> save(const std::string& name,
                                             const std::optional<std::string>& token,
                                             Json bytes = base64_encode(as_byte_view(kResult))) {
    Json args = {{"name", name}, {"bytes", std::move(bytes)}};
    if (token) args["expectedOrigin"] = *token;
    return t_.send("workspace", "save_export", args);
  }

  // Counts the dialogs shown so far, to check that a refused call never reached the dialog.
  std::size_t dialogs_shown() { return t_.dialogs->shown().size(); }

  StoreTestApp t_;
};

TEST_F(ExportCommand, WritesWhereTheStudentChoseAndRepliesThePath) {
  const fs::path target = t_.folder.path() / "Ergebnis.pdf";
  // The fake dialog answers the next save with this path.
  t_.dialogs->answer_save(target);
  auto answer = save("Ergebnis.pdf", std::nullopt);
  ASSERT_TRUE(answer->ok()) << answer->value();
  EXPECT_EQ(answer->value(), Json(target.string()));
  EXPECT_EQ(read_file(target), kResult);
  // The written file can be read and written by its owner only.
  EXPECT_EQ(testing_support::file_mode(target), 0600u);
  EXPECT_EQ(t_.keychain->total_calls(), 0u);  // no token: no key looked at

  const auto shown = t_.dialogs->shown();
  ASSERT_EQ(shown.size(), 1u);
  // One filter, named for the format of the suggested name's extension, plus title and buttons in
  // the chosen language.
  const auto& dialog = std::get<platform::SaveFileDialog>(shown[0]);
  EXPECT_EQ(dialog.title, is_english() ? "Save new result file" : "Neue Ergebnisdatei speichern");
  EXPECT_EQ(dialog.suggested_name, "Ergebnis.pdf");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "PDF");
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(dialog.buttons.accept, is_english() ? "_Save" : "_Speichern");
  EXPECT_EQ(dialog.buttons.cancel, is_english() ? "_Cancel" : "_Abbrechen");

  // Another extension chosen in the dialog is written as chosen; bytes may come as an array.
  const fs::path renamed = t_.folder.path() / "anders.txt";
  t_.dialogs->answer_save(renamed);
  // Json{104, 105} is an array of byte values, and it is read back as "hi"; the file keeps the
  // .txt name picked in the dialog, although the suggested name was .csv.
  ASSERT_TRUE(save("Tabelle.csv", std::nullopt, Json{104, 105})->ok());
  EXPECT_EQ(read_file(renamed), "hi");
}

// The buttons are named by the program, so they follow the language the student chose rather
// than the system's.
TEST(ExportDialog, EveryTextIsInTheChosenLanguage) {
  const ExportFormat csv{"csv", "CSV"};
  // The third argument selects English; false gives the German texts.
  const auto german = export_dialog("Tabelle.csv", csv, false);
  EXPECT_EQ(german.title, "Neue Ergebnisdatei speichern");
  EXPECT_EQ(german.buttons.accept, "_Speichern");
  EXPECT_EQ(german.buttons.cancel, "_Abbrechen");
  const auto english = export_dialog("Tabelle.csv", csv, true);
  EXPECT_EQ(english.title, "Save new result file");
  EXPECT_EQ(english.buttons.accept, "_Save");
  EXPECT_EQ(english.buttons.cancel, "_Cancel");
  EXPECT_EQ(english.suggested_name, "Tabelle.csv");
  EXPECT_EQ(english.filters[0].name, "CSV");
}

TEST_F(ExportCommand, CancellingRepliesNullAndWritesNothing) {
  const fs::path source = t_.folder.path() / "quelle.md";
  write_file(source, "# Quelle");
  const std::string token = import(source);
  // No dialog answer is set, so the dialog is cancelled; the reply is null both with and without a
  // token.
  for (const auto& expected : {std::optional<std::string>(), std::optional<std::string>(token)}) {
    auto answer = save("quelle.md", expected);
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), Json(nullptr));
  }
  EXPECT_EQ(read_file(source), "# Quelle");
  // Only the source is there: nothing was written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(t_.folder.path()), fs::directory_iterator()), 1);
}

TEST_F(ExportCommand, TheImportedFileIsReplacedOnlyWhileUnchanged) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> change;  // done to the imported file after import
    bool overwritten;
  };
  // Every change, a same-length edit included, has to be noticed, so the guard compares more than
  // the length.
  const Case cases[] = {
      {"unchanged", [](const fs::path&) {}, true},
      {"one byte changed", [](const fs::path& p) { write_file(p, "# Quellf"); }, false},
      {"grown", [](const fs::path& p) { write_file(p, "# Quelle\n"); }, false},
      {"shrunk", [](const fs::path& p) { write_file(p, "# Quell"); }, false},
      {"deleted", [](const fs::path& p) { fs::remove(p); }, false},
      {"replaced by a folder",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       false},
  };
  for (const auto& c : cases) {
    // Each case gets its own file, numbered by its index in cases, so no case's change can reach
    // another case's token.
    const fs::path source = t_.folder.path() / ("quelle-" + std::to_string(&c - cases) + ".md");
    write_file(source, "# Quelle");
    const std::string token = import(source);
    c.change(source);
    const bool existed = fs::is_regular_file(source);
    const std::string before = existed ? read_file(source) : "";

    // The dialog picks the imported file itself, which is where the guard applies.
    t_.dialogs->answer_save(source);
    auto answer = save("quelle.md", token, base64_encode(as_byte_view("# Neu")));
    if (c.overwritten) {
      ASSERT_TRUE(answer->ok()) << c.what << " " << answer->value();
      EXPECT_EQ(read_file(source), "# Neu") << c.what;
    } else {
      EXPECT_EQ(StoreTestApp::code_of(*answer), "SOURCE_CONFLICT") << c.what;
      // A refused save leaves the path as the change made it, whether that is missing or a folder.
      EXPECT_EQ(fs::is_regular_file(source), existed) << c.what;
      if (existed) {
        EXPECT_EQ(read_file(source), before) << c.what;
      }
    }
  }

  // A result saved under a new name with the same token passes the guard without a comparison.
  const fs::path source = t_.folder.path() / "quelle-1.md";
  const fs::path copy = t_.folder.path() / "quelle-kopie.md";
  t_.dialogs->answer_save(copy);
  write_file(source, "# Quelle");
  const std::string token = import(source);
  write_file(source, "changed meanwhile");
  ASSERT_TRUE(save("quelle.md", token)->ok());
  EXPECT_EQ(read_file(copy), kResult);
}

TEST_F(ExportCommand, ALinkOrAnotherSpellingOfTheImportedFileCountsAsThatFile) {
  fs::create_directory(t_.folder.path() / "sub");
  const fs::path source = t_.folder.path() / "quelle.txt";
  write_file(source, "Quelle");
  const std::string token = import(source);
  // The link sits in another folder, so only resolving it ties it to the source, not its spelling.
  const fs::path link = t_.folder.path() / "sub" / "verweis.txt";
  fs::create_symlink(source, link);

  write_file(source, "Quelle, geändert");
  t_.dialogs->answer_save(link);
  // Through the link the target resolves to the changed source, so the guard refuses.
  EXPECT_EQ(StoreTestApp::code_of(*save("x.txt", token)), "SOURCE_CONFLICT");
  // The same file spelled through sub/.. is refused in the same way.
  t_.dialogs->answer_save(t_.folder.path() / "sub" / ".." / "quelle.txt");
  EXPECT_EQ(StoreTestApp::code_of(*save("x.txt", token)), "SOURCE_CONFLICT");
  EXPECT_EQ(read_file(source), "Quelle, geändert");
  EXPECT_TRUE(fs::is_symlink(link));

  // Unchanged again: the write replaces the link itself with the new file.
  write_file(source, "Quelle");
  // With the source back at its imported content the guard passes; the write replaces the link
  // instead of writing through it, so the source keeps its text.
  t_.dialogs->answer_save(link);
  ASSERT_TRUE(save("x.txt", token)->ok());
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_file(link), kResult);
  EXPECT_EQ(read_file(source), "Quelle");
}

TEST_F(ExportCommand, AnUnverifiableTokenFailsBeforeAnyDialog) {
  const fs::path source = t_.folder.path() / "quelle.txt";
  write_file(source, "Quelle");

  // No workspace key at all: the token cannot be checked, and no key is made for it.
  EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", std::string("AAAA"))), "KEYCHAIN_UNAVAILABLE");
  // Checking the token created no workspace key.
  EXPECT_EQ(t_.keychain->item_count(), 0u);

  const std::string token = import(source);
  // A second app with its own key issues a token for the same file through pick_files on the bar
  // channel, and this app has to refuse it.
  StoreTestApp other;  // another installation with its own key
  other.dialogs->answer_pick({source});
  const std::string foreign =
      other.send("bar", "pick_files")->value()[0]["originToken"].get<std::string>();

  // Each token fails to open: a foreign key, a cut text, an empty text, characters outside base64,
  // and a text over the 8192-character limit.
  const std::pair<std::string, std::string> refused[] = {
      {"foreign", foreign},   {"cut", token.substr(0, token.size() / 2)}, {"empty", ""},
      {"not base64", "%%%%"}, {"too long", std::string(8'196, 'A')},
  };
  for (const auto& [why, bad] : refused) {
    // A dialog answer is ready, yet no dialog may appear, because the token is checked first.
    t_.dialogs->answer_save(source);
    EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", bad)), "SOURCE_ORIGIN_INVALID") << why;
  }
  EXPECT_EQ(dialogs_shown(), 0u);

  // While keychain reads fail, even a valid token cannot be checked.
  t_.keychain->set_failing(Operation::kRead, true);
  EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", token)), "KEYCHAIN_UNAVAILABLE");
  // The keychain still fails here, so NATIVE_STATE shows that the store lock is checked before the
  // key is read.
  t_.native->store_lock.break_for_test();
  EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", token)), "NATIVE_STATE");
  EXPECT_EQ(dialogs_shown(), 0u);
  EXPECT_EQ(read_file(source), "Quelle");
}

TEST_F(ExportCommand, ArgumentsAreCheckedBeforeTheDialogInOrder) {
  struct Case {
    Json args;
    std::string outcome;  // a NativeError code or the channel's rejection text
  };
  // The checks run as name, then format, then size: ".pdf" with empty bytes fails on its name, an
  // uppercase extension fails on its format although bytes are given, and empty bytes, as text or
  // as an array, give EXPORT_SIZE. The last cases are rejected by the channel's argument parsing,
  // and its text is the reply.
  const Case cases[] = {
      {{{"name", ".pdf"}, {"bytes", ""}}, "EXPORT_NAME"},
      {{{"name", "a:b.pdf"}, {"bytes", "YQ=="}}, "EXPORT_NAME"},
      {{{"name", "Ergebnis.PDF"}, {"bytes", "YQ=="}}, "EXPORT_FORMAT"},
      {{{"name", "Ergebnis.pdf"}, {"bytes", ""}}, "EXPORT_SIZE"},
      {{{"name", "Ergebnis.pdf"}, {"bytes", Json::array()}}, "EXPORT_SIZE"},
      {{{"bytes", "YQ=="}}, R"("command save_export missing required key name")"},
      {{{"name", "a.pdf"}}, R"("command save_export missing required key bytes")"},
      {{{"name", "a.pdf"}, {"bytes", "YQ="}},
       R"("invalid args `bytes` for command `save_export`: invalid base64 bytes")"},
      {{{"name", "a.pdf"}, {"bytes", true}},
       R"("invalid args `bytes` for command `save_export`: expected base64 text or an array of bytes, found a boolean")"},
      {{{"name", "a.pdf"}, {"bytes", "YQ=="}, {"expectedOrigin", 3}},
       R"("invalid args `expectedOrigin` for command `save_export`: expected a string, found an integer")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "save_export", c.args)), c.outcome)
        << c.args.dump();
  }
  EXPECT_EQ(dialogs_shown(), 0u);

  // A null token is no token.
  t_.dialogs->answer_save(t_.folder.path() / "a.pdf");
  EXPECT_TRUE(t_.send("bar", "save_export",
                      {{"name", "a.pdf"}, {"bytes", "YQ=="}, {"expectedOrigin", nullptr}})
                  ->ok());
}

TEST_F(ExportCommand, APlaceThatIsNoLocalFileOrCannotBeWrittenIsFileIo) {
  // An empty path from the dialog cannot be written and fails as FILE_IO.
  t_.dialogs->answer_save(fs::path());
  EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", std::nullopt)), "FILE_IO");

  const fs::path source = t_.folder.path() / "quelle.txt";
  write_file(source, "Quelle");
  const std::string token = import(source);
  // With a token the target has to resolve, and that needs its folder to exist.
  t_.dialogs->answer_save(t_.folder.path() / "missing" / "a.pdf");
  EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", token)), "FILE_IO");  // cannot be resolved

  // Without a token the folder chain is made as for every private write; a file in the way
  // of a folder fails the write.
  t_.dialogs->answer_save(source / "a.pdf");
  // source is a file, so no folder can be made at its path, and the file keeps its content.
  EXPECT_EQ(StoreTestApp::code_of(*save("a.pdf", std::nullopt)), "FILE_IO");
  EXPECT_EQ(read_file(source), "Quelle");
}

// Where the save dialog opens: the last save's folder, the documents folder, the home folder.
TEST(SaveFolder, FirstExistingAbsoluteFolderInTheOrderLastSaveDocumentsHome) {
  // Only these paths count as existing folders, so the cases need no real file system.
  const std::set<fs::path> existing{"/home/ana", "/home/ana/Dokumente", "/home/ana/Abgaben"};
  const auto is_folder = [&](const fs::path& path) { return existing.count(path) > 0; };
  struct Case {
    const char* what;
    SaveFolderCandidates candidates;
    std::optional<fs::path> wanted;
  };
  // Candidates are {last save's folder, documents, home}; a missing or relative candidate is
  // skipped, and when nothing is usable the result is nullopt.
  const Case cases[] = {
      {"the last save wins",
       {"/home/ana/Abgaben", "/home/ana/Dokumente", "/home/ana"},
       "/home/ana/Abgaben"},
      {"no save yet", {std::nullopt, "/home/ana/Dokumente", "/home/ana"}, "/home/ana/Dokumente"},
      {"the last folder is gone",
       {"/home/ana/weg", "/home/ana/Dokumente", "/home/ana"},
       "/home/ana/Dokumente"},
      {"no documents folder named", {std::nullopt, std::nullopt, "/home/ana"}, "/home/ana"},
      {"the named documents folder is missing",
       {std::nullopt, "/home/ana/Documents", "/home/ana"},
       "/home/ana"},
      // A relative path would be the working directory again.
      {"relative paths never count", {"Abgaben", "Dokumente", "/home/ana"}, "/home/ana"},
      {"nothing usable", {std::nullopt, std::nullopt, "/nirgends"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_save_folder(c.candidates, is_folder), c.wanted) << c.what;
  }
}

// Through save_export: the first dialog opens in the documents folder, the next one where the
// student saved last, and one after that folder was removed in the documents folder again.
TEST(SaveFolder, TheDialogOpensWhereTheLastSaveWent) {
  testing_support::StoreTestApp t;
  const fs::path home = t.folder.path() / "home";
  const fs::path documents = home / "Dokumente";
  const fs::path chosen = home / "Abgaben";
  fs::create_directories(documents);
  fs::create_directories(chosen);
  // Fixes the documents and home folders inside the temporary folder; SaveFolders keeps the last
  // save's folder between calls.
  t.app.manage<platform::UserFolders>(
      std::make_shared<platform::FixedUserFolders>(documents, home));
  t.app.manage(std::make_shared<SaveFolders>());

  const auto save = [&](const std::optional<fs::path>& target) {
    t.dialogs->answer_save(target);
    const std::string bytes = "%PDF-1.7";
    return t.send("workspace", "save_export",
                  {{"name", "Ergebnis.pdf"}, {"bytes", base64_encode(as_byte_view(bytes))}});
  };
  const auto last_folder = [&] {
    return std::get<platform::SaveFileDialog>(t.dialogs->shown().back()).folder;
  };

  ASSERT_TRUE(save(std::nullopt)->ok());  // cancelled: nothing remembered
  EXPECT_EQ(last_folder(), documents);
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), documents);
  // This save's own dialog still opens in the documents folder; the chosen folder applies only
  // from the next dialog on.
  ASSERT_TRUE(save(chosen / "Ergebnis.pdf")->ok());
  EXPECT_EQ(last_folder(), documents);
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), chosen);
  // A save that fails (its folder is a file) is not remembered.
  testing_support::write_file(home / "datei", "x");
  // home/datei is a file, so this save fails and its folder is not kept.
  EXPECT_FALSE(save(home / "datei" / "Ergebnis.pdf")->ok());
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), chosen);

  // Once the remembered folder is gone, the dialog falls back to the documents folder.
  fs::remove_all(chosen);
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), documents);
}

}  // namespace
}  // namespace tavro::files
