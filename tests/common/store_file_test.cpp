/*
 * Tests reading and writing named store files under a data folder. Each file is sealed with a key
 * kept as text in a keychain item named workspace-aes256-key, and its file name serves as the
 * associated data. Each test gets a fresh temporary root, and the data folder beneath it is not
 * created, so tests start from a first-run state unless they build one. The fixture helpers take
 * the lock through native_state_error and pass what it holds to read_store_file or
 * write_store_file. InMemoryKeychain counts calls and can be made to fail, which lets tests prove
 * the keychain was never asked.
 */
#include "tavro/common/store_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tavro/common/base64.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/sealed_container.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using Operation = InMemoryKeychain::Operation;
// This stored-key text is put straight into the keychain, so tests can build containers as if an
// earlier run had written them.
constexpr std::string_view kKeyText = "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes exactly as given, without sealing, so tests can plant damaged or foreign files.
void write_raw(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavro-store-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so afterwards the string holds the path
    // of the folder it created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // This is only a path: nothing under root_ exists yet, and the absent-file and failed-write
    // tests depend on that.
    data_ = root_ / "share" / "com.tavro.desktop";
  }
  // Removes the whole tree, including anything a test planted.
  void TearDown() override { fs::remove_all(root_); }

  StoreAccess access() { return StoreAccess{data_, keychain_}; }

  Result<std::optional<std::string>> read(std::string_view name) {
    auto held = native_state_error(store_lock_);
    EXPECT_TRUE(held.ok());
    return read_store_file(*held, access(), name);
  }
  Status write(std::string_view name, std::string_view text) {
    auto held = native_state_error(store_lock_);
    EXPECT_TRUE(held.ok());
    return write_store_file(*held, access(), name, text);
  }
  // A container under the stored key, as if written by an earlier run.
  std::vector<std::uint8_t> seal_with_stored_key(ByteView plaintext, std::string_view name) {
    auto key = base64_decode(kKeyText);
    // The file name is used as the associated data, just as the store uses it, so a container made
    // for one name fails under another.
    auto sealed = seal_container(plaintext, *key, as_byte_view(name));
    EXPECT_TRUE(sealed.ok());
    return *sealed;
  }
  std::string_view code_of_read(std::string_view name) {
    auto result = read(name);
    return result.ok() ? std::string_view("OK") : result.error().code;
  }

  fs::path root_;
  fs::path data_;
  InMemoryKeychain keychain_;
  StoreLock store_lock_;
};

TEST_F(StoreFile, AbsentFileReadsAsAbsentWithoutTouchingTheKeychain) {
  auto result = read("workspace.enc");
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->has_value());
  // An absent file is reported as no value before any key lookup, so reading never creates a key.
  EXPECT_EQ(keychain_.total_calls(), 0u);
  EXPECT_EQ(keychain_.item_count(), 0u);
}

TEST_F(StoreFile, WriteCreatesKeyFolderAndPrivateSealedFileThatReadsBack) {
  const std::string draft = R"({"revision":1,"title":"Größen und Einheiten"})";
  ASSERT_TRUE(write("workspace.enc", draft).ok());
  const auto path = data_ / "workspace.enc";
  // Sealing adds 34 bytes, so the file is the draft's byte length plus 34. The permissions must be
  // owner read and write only.
  EXPECT_EQ(fs::file_size(path), draft.size() + 34);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(path).substr(0, 6), std::string("TAVRO\x01", 6));
  EXPECT_EQ(read_file(path).find("Größen"), std::string::npos) << "stored in the clear";
  // The generated key is kept in the keychain as 44 characters of text.
  EXPECT_EQ(keychain_.peek("workspace-aes256-key")->size(), 44u);

  auto back = read("workspace.enc");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->value(), draft);
  // Another name with no file still reads as absent, even though the key now exists.
  EXPECT_EQ(read("session.enc")->has_value(), false);
}

TEST_F(StoreFile, DamagedMisplacedOrUnreadableFilesGiveTheirCodesAndStayUnchanged) {
  keychain_.put("workspace-aes256-key", kKeyText);
  fs::create_directories(data_);
  const auto session = data_ / "session.enc";

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string_view code;
  };
  const std::uint8_t not_utf8[] = {'{', 0xC3, 0x28, '}'};
  // A workspace container planted under the session name fails authentication because the name is
  // bound in as associated data. In the non-UTF-8 case decryption succeeds, and only the text
  // check refuses it.
  const std::vector<Case> cases = {
      {"workspace container copied over the session",
       seal_with_stored_key(as_byte_view("{}"), "workspace.enc"), "STORE_AUTHENTICATION"},
      {"20 random bytes", std::vector<std::uint8_t>(20, 0x5a), "STORE_INVALID"},
      {"empty file", {}, "STORE_INVALID"},
      {"plaintext not UTF-8", seal_with_stored_key(not_utf8, "session.enc"), "STORE_DATA_INVALID"},
      {"valid", seal_with_stored_key(as_byte_view("{\"s\":1}"), "session.enc"), "OK"},
  };
  // Every case rewrites the same file and then checks that it still holds exactly the planted
  // bytes, so a failed read never repairs or deletes a file.
  for (const auto& c : cases) {
    write_raw(session, c.bytes);
    EXPECT_EQ(code_of_read("session.enc"), c.code) << c.what;
    EXPECT_EQ(read_file(session), std::string(c.bytes.begin(), c.bytes.end())) << c.what;
  }

  // The key item gone from a keychain that answers: the file is there, so the read fails as a
  // missing key and leaves it as it is.
  auto entry = keychain_.open("workspace-aes256-key");
  ASSERT_TRUE(keychain_.remove(*entry).ok());
  // The file is present but the key is gone, so the read must report a missing key rather than
  // create one.
  EXPECT_EQ(code_of_read("session.enc"), "WORKSPACE_KEY_MISSING");
  EXPECT_EQ(keychain_.item_count(), 0u) << "a read must never create the key";
  EXPECT_EQ(read_file(session), std::string(cases.back().bytes.begin(), cases.back().bytes.end()));
}

TEST_F(StoreFile, SizeBoundAndFileType) {
  keychain_.put("workspace-aes256-key", kKeyText);
  fs::create_directories(data_);
  const auto path = data_ / "workspace.enc";

  // Exactly at the bound: read and handed to the container check, which is what refuses it.
  write_raw(path, {'T', 'A', 'V', 'R', 'O', 0x01});
  // Resizing pads the file with zero bytes. The header stays valid but the tag does not, so the
  // read gets as far as the container check.
  fs::resize_file(path, kStoreFileLimit);
  EXPECT_EQ(code_of_read("workspace.enc"), "STORE_AUTHENTICATION");

  // One byte over: refused before the keychain is asked.
  fs::resize_file(path, kStoreFileLimit + 1);
  // Taking the call count before the read proves that the size check comes before any keychain
  // access.
  const auto calls = keychain_.total_calls();
  EXPECT_EQ(code_of_read("workspace.enc"), "STORE_SIZE");
  EXPECT_EQ(keychain_.total_calls(), calls);
  // The oversized file is left at its size, not truncated.
  EXPECT_EQ(fs::file_size(path), kStoreFileLimit + 1);

  // A folder in the file's place is said as such, not as a file too large.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(code_of_read("workspace.enc"), "STORE_NOT_FILE");
}

TEST_F(StoreFile, FileSystemFailuresAreFileIo) {
  // A file where the data folder should be: status fails with "not a folder", not "missing".
  fs::create_directories(root_ / "share");
  // A regular file stands where the data folder belongs, so both the read and the write fail on
  // the path as FILE_IO.
  std::ofstream(data_) << "kein Ordner";
  EXPECT_EQ(code_of_read("workspace.enc"), "FILE_IO");
  auto write_under_file = write("workspace.enc", "{}");
  ASSERT_FALSE(write_under_file.ok());
  EXPECT_EQ(write_under_file.error(), file_io_error());

  // Unknown data folder.
  StoreAccess unknown{std::nullopt, keychain_};
  // With no data folder there is nowhere to look, so reading and writing both fail as FILE_IO.
  auto held = native_state_error(store_lock_);
  auto read_unknown = read_store_file(*held, unknown, "workspace.enc");
  ASSERT_FALSE(read_unknown.ok());
  EXPECT_EQ(read_unknown.error(), file_io_error());
  auto write_unknown = write_store_file(*held, unknown, "workspace.enc", "{}");
  ASSERT_FALSE(write_unknown.ok());
  EXPECT_EQ(write_unknown.error(), file_io_error());
}

TEST_F(StoreFile, AppStoreAccessFollowsHome) {
  // HOME is saved and restored because it belongs to the whole process. If it was unset before the
  // test, it stays unset after.
  const char* saved = std::getenv("HOME");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("HOME", root_.c_str(), 1);
  // The data folder is HOME followed by .local/share/com.tavro.desktop. With HOME unset there is
  // none.
  EXPECT_EQ(app_store_access(keychain_).data_folder, root_ / ".local/share/com.tavro.desktop");
  ::unsetenv("HOME");
  EXPECT_EQ(app_store_access(keychain_).data_folder, std::nullopt);
  if (previous) ::setenv("HOME", previous->c_str(), 1);
}

TEST_F(StoreFile, KeychainFailureOnWriteWritesNothing) {
  // A failing keychain read stops the write before the data folder is even created.
  keychain_.set_failing(Operation::kRead, true);
  auto result = write("workspace.enc", "{}");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), keychain_unavailable_error());
  EXPECT_FALSE(fs::exists(data_));

  // An unusable stored key is not replaced to make the write succeed.
  keychain_.set_failing(Operation::kRead, false);
  // The stored text is not a usable key. The write must report the keychain as unavailable and
  // leave the item untouched instead of generating a new key.
  keychain_.put("workspace-aes256-key", "unbrauchbar");
  auto unusable = write("workspace.enc", "{}");
  ASSERT_FALSE(unusable.ok());
  EXPECT_EQ(unusable.error(), keychain_unavailable_error());
  EXPECT_EQ(keychain_.peek("workspace-aes256-key"), "unbrauchbar");
  EXPECT_FALSE(fs::exists(data_));
}

}  // namespace
}  // namespace tavro
