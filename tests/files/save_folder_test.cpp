// Where the save dialog opens: the last save's folder, the documents folder, the home folder.
#include "files/save_folder.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/user_folders.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/base64.hpp"

namespace tavro::files {
namespace {

namespace fs = std::filesystem;

TEST(SaveFolder, FirstExistingAbsoluteFolderInTheOrderLastSaveDocumentsHome) {
  const std::set<fs::path> existing{"/home/ana", "/home/ana/Dokumente", "/home/ana/Abgaben"};
  const auto is_folder = [&](const fs::path& path) { return existing.count(path) > 0; };
  struct Case {
    const char* what;
    SaveFolderCandidates candidates;
    std::optional<fs::path> wanted;
  };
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
  ASSERT_TRUE(save(chosen / "Ergebnis.pdf")->ok());
  EXPECT_EQ(last_folder(), documents);
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), chosen);
  // A save that fails is not remembered.
  EXPECT_FALSE(save(home / "fehlt" / "Ergebnis.pdf")->ok());
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), chosen);

  fs::remove_all(chosen);
  ASSERT_TRUE(save(std::nullopt)->ok());
  EXPECT_EQ(last_folder(), documents);
}

}  // namespace
}  // namespace tavro::files
