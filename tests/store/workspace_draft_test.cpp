#include "store/workspace_draft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "store/store_test_app.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro::store {
namespace {

using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;
using Operation = InMemoryKeychain::Operation;

TEST(WorkspaceRevision, IsLowerCaseSha256Hex) {
  EXPECT_EQ(workspace_revision(as_byte_view("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(workspace_revision(as_byte_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WorkspaceDraftCheck, BoundsSizeAndRequiresOneJsonValue) {
  // A JSON string of exactly the limit, and one byte more.
  std::string at_limit(kDraftLimit, 'a');
  at_limit.front() = '"';
  at_limit.back() = '"';
  EXPECT_TRUE(check_draft(at_limit).ok());
  std::string over = at_limit;
  over.insert(1, "a");
  EXPECT_EQ(check_draft(over).error(), workspace_invalid_error());

  EXPECT_TRUE(check_draft(" [1] ").ok());
  EXPECT_EQ(check_draft("").error().code, "WORKSPACE_INVALID");
  EXPECT_EQ(check_draft("{").error().code, "WORKSPACE_INVALID");
  EXPECT_EQ(check_draft(std::string(kDraftLimit, '[')).error().code, "WORKSPACE_INVALID");
}

class WorkspaceDraft : public ::testing::Test {
 protected:
  StoreAccess access() { return StoreAccess{folder_.path() / "data", keychain_}; }
  std::filesystem::path file() { return folder_.path() / "data" / "workspace.enc"; }

  Result<std::string> save(std::string_view data, std::optional<std::string> expected) {
    return save_draft(lock_, access(), data, expected, [this]() -> Status {
      ++announcements_;
      return announce_result_;
    });
  }
  Result<std::optional<std::string>> load() { return load_draft(lock_, access()); }
  Result<std::string> patch(std::uint64_t at, std::uint64_t remove, std::string insert,
                            const std::string& expected) {
    return save_draft_patch(lock_, access(), DraftPatch{at, remove, std::move(insert)}, expected,
                            [this]() -> Status {
                              ++announcements_;
                              return announce_result_;
                            });
  }
  Result<std::optional<DraftChanges>> changes(std::string_view since) {
    return load_draft_changes(lock_, access(), since);
  }

  TempFolder folder_;
  InMemoryKeychain keychain_;
  StoreLock lock_;
  int announcements_ = 0;
  Status announce_result_ = Ok{};
};

TEST_F(WorkspaceDraft, LoadWithNoFileIsNullAndTouchesNoKeychain) {
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_FALSE(loaded->has_value());
  EXPECT_EQ(keychain_.total_calls(), 0u);
  EXPECT_EQ(keychain_.item_count(), 0u);
}

TEST_F(WorkspaceDraft, SavesFollowTheRevisionRules) {
  auto first = save("{\"v\":1}", std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(*first, workspace_revision(as_byte_view("{\"v\":1}")));
  EXPECT_EQ(announcements_, 1);
  EXPECT_EQ(**load(), "{\"v\":1}");

  // Once something is stored, null and wrong revisions conflict and leave the file alone.
  const std::string sealed = read_file(file());
  std::string upper = *first;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& stale : std::vector<std::optional<std::string>>{
           std::nullopt, upper, std::string("x"), workspace_revision(as_byte_view("{}"))}) {
    EXPECT_EQ(save("{\"v\":2}", stale).error(), workspace_conflict_error());
  }
  EXPECT_EQ(read_file(file()), sealed);
  EXPECT_EQ(announcements_, 1);

  // The revision of the previous save moves the draft on.
  auto second = save("{\"v\":2}", *first);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, workspace_revision(as_byte_view("{\"v\":2}")));
  EXPECT_EQ(announcements_, 2);
  EXPECT_EQ(**load(), "{\"v\":2}");
}

TEST_F(WorkspaceDraft, IdenticalTextWritesNothingWhateverTheRevision) {
  ASSERT_TRUE(save(" [1] ", std::nullopt).ok());
  EXPECT_EQ(**load(), " [1] ");  // stored with its blanks
  const auto written = std::filesystem::last_write_time(file());
  const std::string sealed = read_file(file());
  for (const auto& expected : std::vector<std::optional<std::string>>{
           std::nullopt, std::string("stale"), workspace_revision(as_byte_view(" [1] "))}) {
    auto again = save(" [1] ", expected);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, workspace_revision(as_byte_view(" [1] ")));
  }
  EXPECT_EQ(announcements_, 1);
  EXPECT_EQ(read_file(file()), sealed);  // same nonce: not rewritten
  EXPECT_EQ(std::filesystem::last_write_time(file()), written);
}

TEST_F(WorkspaceDraft, UnreadableStoredDraftIsNeverOverwritten) {
  keychain_.put("workspace-aes256-key", "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=");
  std::filesystem::create_directories(folder_.path() / "data");
  write_file(file(), "twenty random bytes!");
  EXPECT_EQ(save("{}", std::nullopt).error().code, "STORE_INVALID");
  EXPECT_EQ(load().error().code, "STORE_INVALID");
  EXPECT_EQ(read_file(file()), "twenty random bytes!");
  EXPECT_EQ(announcements_, 0);
}

// The draft read ahead at start is what the next load gives, once, while the file and the key
// are the ones it was read with; otherwise that load reads the file as it is now.
TEST_F(WorkspaceDraft, ADraftReadAheadIsTheNextLoadOnlyWhileTheFileIsUnchanged) {
  read_draft_ahead(lock_, access());
  EXPECT_EQ(keychain_.total_calls(), 0u);
  EXPECT_FALSE(load()->has_value());

  const std::string one = *save("{\"n\":1}", std::nullopt);
  const std::string first = read_file(file());
  read_draft_ahead(lock_, access());
  EXPECT_EQ(**load(), "{\"n\":1}");

  // Saved by this program since: the saved text.
  read_draft_ahead(lock_, access());
  ASSERT_TRUE(save("{\"n\":2}", one).ok());
  EXPECT_EQ(**load(), "{\"n\":2}");

  // Put back by another program through a new file, or changed in place: the file as it is.
  read_draft_ahead(lock_, access());
  write_file(folder_.path() / "data" / "copy", first);
  std::filesystem::rename(folder_.path() / "data" / "copy", file());
  EXPECT_EQ(**load(), "{\"n\":1}");
  ASSERT_TRUE(save("{\"n\":3}", one).ok());
  read_draft_ahead(lock_, access());
  std::string damaged = read_file(file());
  damaged.back() ^= 0x5a;
  write_file(file(), damaged);
  EXPECT_EQ(load().error().code, "STORE_AUTHENTICATION");
  // A draft that does not open is not read ahead; the load says why.
  read_draft_ahead(lock_, access());
  EXPECT_EQ(load().error().code, "STORE_AUTHENTICATION");

  // Removed, or its key gone from the keychain, since it was read ahead: as reading now says.
  std::filesystem::remove(file());
  ASSERT_TRUE(save("{\"n\":4}", std::nullopt).ok());
  read_draft_ahead(lock_, access());
  std::filesystem::remove(file());
  EXPECT_FALSE(load()->has_value());
  ASSERT_TRUE(save("{\"n\":5}", std::nullopt).ok());
  read_draft_ahead(lock_, access());
  ASSERT_EQ(keychain_.remove(*keychain_.open("workspace-aes256-key")).value(),
            KeychainRemoval::kRemoved);
  EXPECT_EQ(load().error(), workspace_key_missing_error());
}

// A save after this program's own write knows the stored revision without opening the file;
// a file changed or replaced since (by another program, or restored from a backup) is read.
TEST_F(WorkspaceDraft, FileChangedSinceTheLastWriteIsReadAgain) {
  const std::string first = *save("{\"n\":1}", std::nullopt);
  const std::string sealed_first = read_file(file());
  const std::string second = *save("{\"n\":2}", first);

  // Damaged in place, at the same size, at once: the save fails and leaves the file as it is.
  std::string damaged = read_file(file());
  damaged.back() ^= 0x5a;
  write_file(file(), damaged);
  EXPECT_EQ(save("{\"n\":3}", second).error().code, "STORE_AUTHENTICATION");
  EXPECT_EQ(read_file(file()), damaged);

  // The first version put back: a save based on the second meets a file changed outside this
  // program, one based on the first goes through, and saving goes on from there.
  write_file(file(), sealed_first);
  EXPECT_EQ(save("{\"n\":3}", second).error(), workspace_changed_outside_error());
  const auto third = save("{\"n\":3}", first);
  ASSERT_TRUE(third.ok());
  const auto fourth = save("{\"n\":4}", *third);
  ASSERT_TRUE(fourth.ok());
  EXPECT_EQ(**load(), "{\"n\":4}");

  // The key gone from the keychain: the file is read, which needs the key, and stays.
  const std::string kept = read_file(file());
  ASSERT_EQ(keychain_.remove(*keychain_.open("workspace-aes256-key")).value(),
            KeychainRemoval::kRemoved);
  EXPECT_EQ(save("{\"n\":5}", *fourth).error(), workspace_key_missing_error());
  EXPECT_EQ(read_file(file()), kept);
  EXPECT_EQ(keychain_.item_count(), 0u);  // no new key over the stored file

  // Removed as well: nothing is left to make unreadable, and the save writes afresh.
  std::filesystem::remove(file());
  EXPECT_TRUE(save("{\"n\":5}", *fourth).ok());
  EXPECT_EQ(**load(), "{\"n\":5}");
}

// A stale save is told apart by who made the stored file what it is: another window's save
// (this program wrote it), or another program (an older copy put back by a synchronised folder,
// also once this program has read it since).
TEST_F(WorkspaceDraft, AStaleSaveSaysWhetherAWindowOrAnotherProgramChangedTheFile) {
  const std::string one = *save("{\"n\":1}", std::nullopt);
  const std::string older = read_file(file());
  const std::string two = *save("{\"n\":2}", one);
  EXPECT_EQ(save("{\"n\":9}", one).error(), workspace_conflict_error());

  // Put back through a new file, as a synchronising program does.
  write_file(folder_.path() / "data" / "copy", older);
  std::filesystem::rename(folder_.path() / "data" / "copy", file());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(save("{\"n\":3}", two).error(), workspace_changed_outside_error());
    EXPECT_EQ(read_file(file()), older);     // nothing overwritten
    ASSERT_TRUE(changes(two)->has_value());  // read by a window meanwhile: still not ours
  }
  EXPECT_EQ(announcements_, 2);

  // A window that took the stored state saves on top; a stale save is then another window's.
  const auto three = save("{\"n\":3}", one);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(save("{\"n\":4}", two).error(), workspace_conflict_error());
}

// A stored draft that cannot be used is moved aside under a name that says so, never over
// another file; a readable draft only when it is the one the page could not take.
TEST_F(WorkspaceDraft, AnUnusableDraftIsSetAsideAndNothingIsOverwritten) {
  const auto set_aside = [this](std::optional<std::string> unusable) {
    return set_aside_draft(lock_, access(), unusable, [this]() -> Status {
      ++announcements_;
      return Ok{};
    });
  };
  const auto kept_files = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "data")) {
      const std::string name = entry.path().filename().string();
      if (name != "workspace.enc") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_FALSE(set_aside(std::nullopt)->has_value());  // nothing stored

  ASSERT_TRUE(save("{\"n\":1}", std::nullopt).ok());
  for (const std::string damage : {"", "twenty random bytes!"}) {
    write_file(file(), damage);
    EXPECT_EQ(load().error().code, "STORE_INVALID");
    auto kept = set_aside(std::nullopt);
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    ASSERT_TRUE(kept->has_value());
    EXPECT_EQ((*kept)->parent_path(), file().parent_path());
    EXPECT_EQ(read_file(**kept), damage);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(load()->has_value());
  }
  // Two in one second: the second gets a name of its own.
  const auto names = kept_files();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("workspace-damaged-") && names[0].ends_with(".enc")) << names[0];
  EXPECT_EQ(announcements_, 3);

  // A draft that opens stays unless it is the one named unusable.
  const std::string text = "{\"version\":2}";
  ASSERT_TRUE(save(text, std::nullopt).ok());
  for (const auto& other : {std::optional<std::string>(), std::optional<std::string>("x")}) {
    EXPECT_EQ(set_aside(other).error(), workspace_changed_outside_error());
  }
  EXPECT_EQ(**load(), text);
  ASSERT_TRUE(set_aside(workspace_revision(as_byte_view(text)))->has_value());
  EXPECT_EQ(kept_files().size(), 3u);

  // A keychain that does not answer is no damage: the file may open once it does.
  ASSERT_TRUE(save(text, std::nullopt).ok());
  keychain_.set_failing(Operation::kRead, true);
  EXPECT_EQ(set_aside(std::nullopt).error().code, "KEYCHAIN_UNAVAILABLE");
  keychain_.set_failing(Operation::kRead, false);
  EXPECT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(kept_files().size(), 3u);

  // A key that the keychain no longer holds: kept aside under a name that says so, and the
  // next save makes a new key for the fresh start.
  const std::string sealed = read_file(file());
  ASSERT_EQ(keychain_.remove(*keychain_.open("workspace-aes256-key")).value(),
            KeychainRemoval::kRemoved);
  auto keyless = set_aside(std::nullopt);
  ASSERT_TRUE(keyless.ok()) << keyless.error().message;
  EXPECT_TRUE((*keyless)->filename().string().starts_with("workspace-keyless-"));
  EXPECT_EQ(read_file(**keyless), sealed);
  EXPECT_EQ(keychain_.item_count(), 0u);
  ASSERT_TRUE(save("{\"fresh\":1}", std::nullopt).ok());
  EXPECT_EQ(keychain_.item_count(), 1u);
  EXPECT_EQ(**load(), "{\"fresh\":1}");
}

TEST_F(WorkspaceDraft, KeychainFailureOnFirstSaveWritesNothing) {
  keychain_.set_failing(Operation::kRead, true);
  EXPECT_EQ(save("{}", std::nullopt).error().code, "KEYCHAIN_UNAVAILABLE");
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(announcements_, 0);
}

TEST_F(WorkspaceDraft, FailedAnnouncementFailsTheSaveAfterTheWrite) {
  announce_result_ = native_state_error_record();
  EXPECT_EQ(save("[2]", std::nullopt).error().code, "NATIVE_STATE");
  EXPECT_EQ(**load(), "[2]");
}

TEST_F(WorkspaceDraft, BrokenStoreLockIsNativeState) {
  lock_.break_for_test();
  EXPECT_EQ(load().error().code, "NATIVE_STATE");
  EXPECT_EQ(save("{}", std::nullopt).error().code, "NATIVE_STATE");
  EXPECT_EQ(keychain_.total_calls(), 0u);
}

// Saves based on the same revision race; the store lock lets exactly one of them through,
// whichever gets there first, and the other learns of the conflict.
TEST_F(WorkspaceDraft, OfTwoConcurrentSavesFromOneRevisionExactlyOneWins) {
  auto base = save("{\"base\":true}", std::nullopt);
  ASSERT_TRUE(base.ok());
  // Slow keychain reads widen the window between reading the stored draft and writing.
  keychain_.set_call_hook(
      [](Operation) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  constexpr int kRounds = 20;
  std::string revision = *base;
  for (int round = 0; round < kRounds; ++round) {
    const std::string texts[2] = {"{\"a\":" + std::to_string(round) + "}",
                                  "{\"b\":" + std::to_string(round) + "}"};
    Result<std::string> results[2] = {std::string(), std::string()};
    std::barrier start(2);
    std::vector<std::thread> savers;
    for (int i = 0; i < 2; ++i) {
      savers.emplace_back([&, i] {
        start.arrive_and_wait();
        results[i] = save(texts[i], revision);
      });
    }
    for (auto& saver : savers) saver.join();
    const int winners = (results[0].ok() ? 1 : 0) + (results[1].ok() ? 1 : 0);
    ASSERT_EQ(winners, 1) << "round " << round;
    const int winner = results[0].ok() ? 0 : 1;
    EXPECT_EQ(results[1 - winner].error(), workspace_conflict_error());
    EXPECT_EQ(**load(), texts[winner]);
    revision = *results[winner];
  }
  EXPECT_EQ(announcements_, 1 + kRounds);
}

// A patch changes the stored text where the page says, counting as the page counts; the
// revision rules of a whole save hold for it.
TEST_F(WorkspaceDraft, PatchesChangeTheStoredTextAsThePageCountsIt) {
  const std::string base = "{\"m\":[\"\xC3\xA4\xF0\x9F\x98\x80\"]}";  // {"m":["ä😀"]}
  const std::string first = *save(base, std::nullopt);

  // Appended after the emoji: code unit 10 is byte 13.
  auto second = patch(10, 0, " und mehr", first);
  ASSERT_TRUE(second.ok()) << second.error().message;
  const std::string expected = "{\"m\":[\"\xC3\xA4\xF0\x9F\x98\x80 und mehr\"]}";
  EXPECT_EQ(*second, workspace_revision(as_byte_view(expected)));
  EXPECT_EQ(**load(), expected);
  EXPECT_EQ(announcements_, 2);

  // Stale or missing revisions conflict; ranges off the text or inside a character, text that
  // is no longer one JSON value and text over the limit are invalid; none of them writes.
  const std::string sealed = read_file(file());
  EXPECT_EQ(patch(0, 0, " ", first).error(), workspace_conflict_error());
  for (const auto& [at, remove, insert] :
       std::vector<std::tuple<int, int, std::string>>{{8, 1, ""},       // half of the pair
                                                      {40, 0, "x"},     // past the end
                                                      {10, 0, "\""},    // no longer JSON
                                                      {10, 0, "\xC3"},  // not UTF-8
                                                      {0, 19, std::string(kDraftLimit, ' ')}}) {
    EXPECT_EQ(patch(at, remove, insert, *second).error(), workspace_invalid_error()) << at;
  }
  EXPECT_EQ(read_file(file()), sealed);
  EXPECT_EQ(announcements_, 2);

  // Still at the second revision: a patch after the refusals applies to the stored text.
  auto third = patch(8, 2, "", *second);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(**load(), "{\"m\":[\"\xC3\xA4 und mehr\"]}");

  // A whole save goes on from a patched revision, and a patch from a whole save.
  auto fourth = save("[1]", *third);
  ASSERT_TRUE(fourth.ok());
  ASSERT_TRUE(patch(2, 0, ",2", *fourth).ok());
  EXPECT_EQ(**load(), "[1,2]");
}

// A patch meets the file as it is now: one changed by another program since is read, and the
// patch applies only when it is still at the patch's revision.
TEST_F(WorkspaceDraft, PatchesMeetAFileChangedSinceAsItIs) {
  const std::string one = *save("[1]", std::nullopt);
  const std::string sealed_one = read_file(file());
  const std::string two = *patch(2, 0, ",2", one);
  write_file(file(), sealed_one);  // put back from a copy
  EXPECT_EQ(patch(4, 0, ",3", two).error(), workspace_changed_outside_error());
  ASSERT_TRUE(patch(2, 0, ",3", one).ok());
  EXPECT_EQ(**load(), "[1,3]");
  EXPECT_EQ(patch(4, 0, ",4", one).error(), workspace_conflict_error());

  // Removed since: a patch from a revision another window saved over is still a conflict; one
  // from the last one is written afresh, patched.
  std::filesystem::remove(file());
  EXPECT_EQ(patch(0, 0, " ", one).error(), workspace_conflict_error());
  EXPECT_FALSE(std::filesystem::exists(file()));
  const std::string three = workspace_revision(as_byte_view("[1,3]"));
  ASSERT_TRUE(patch(4, 0, ",4", three).ok());
  EXPECT_EQ(**load(), "[1,3,4]");
}

// Another window is given the patches saved since its revision, or the text when they are not
// known (an unknown revision, a whole save in between, a file read afresh).
TEST_F(WorkspaceDraft, ChangesSinceARevisionArePatchesOrTheText) {
  EXPECT_FALSE(changes("none")->has_value());
  const std::string one = *save("[1]", std::nullopt);
  const std::string two = *patch(2, 0, ",2", one);
  const std::string three = *patch(4, 0, ",3", two);

  auto since_one = **changes(one);
  EXPECT_EQ(since_one.revision, three);
  EXPECT_FALSE(since_one.text);
  EXPECT_EQ(since_one.patches,
            (std::vector<DraftPatch>{DraftPatch{2, 0, ",2"}, DraftPatch{4, 0, ",3"}}));
  EXPECT_EQ((**changes(two)).patches, (std::vector<DraftPatch>{DraftPatch{4, 0, ",3"}}));
  auto current = **changes(three);
  EXPECT_TRUE(current.patches.empty());
  EXPECT_FALSE(current.text);

  auto unknown = **changes("0000");
  EXPECT_EQ(unknown.text, "[1,2,3]");
  EXPECT_EQ(unknown.revision, three);

  const std::string four = *save("[4]", three);
  EXPECT_EQ((**changes(three)).text, "[4]");
  EXPECT_EQ((**changes(four)).patches.size(), 0u);

  // Written by someone else: read from the file, with its revision.
  const std::string sealed_four = read_file(file());
  ASSERT_TRUE(patch(2, 0, ",5", four).ok());
  write_file(file(), sealed_four);
  auto reread = **changes(one);
  EXPECT_EQ(reread.text, "[4]");
  EXPECT_EQ(reread.revision, four);
}

// A store file removed while the program runs (a cleanup or a synchronising program) is written
// again with what the student sees at the next save, whole or patched, and from there saving
// goes on; only a window whose revision another window had saved over meets a conflict.
TEST_F(WorkspaceDraft, ARemovedDraftIsWrittenAgainAtTheNextSave) {
  const std::string one = *save("{\"n\":1}", std::nullopt);
  const std::string two = *save("{\"n\":2}", one);
  struct Case {
    const char* what;
    std::function<Result<std::string>(const std::string& stored)> save_again;
    std::string expected_text;
  };
  const std::vector<Case> cases = {
      {"a whole save from the stored revision",
       [&](const std::string& stored) { return save("{\"n\":3}", stored); }, "{\"n\":3}"},
      {"the same text saved again",
       [&](const std::string& stored) { return save("{\"n\":3}", stored); }, "{\"n\":3}"},
      {"an empty patch (the text as it was)",
       [&](const std::string& stored) { return patch(0, 0, "", stored); }, "{\"n\":3}"},
      {"a patch", [&](const std::string& stored) { return patch(5, 1, "4", stored); }, "{\"n\":4}"},
  };
  std::string stored = two;
  for (const auto& c : cases) {
    std::filesystem::remove(file());
    const int before = announcements_;
    auto saved = c.save_again(stored);
    ASSERT_TRUE(saved.ok()) << c.what << ": " << saved.error().message;
    EXPECT_EQ(*saved, workspace_revision(as_byte_view(c.expected_text))) << c.what;
    EXPECT_EQ(**load(), c.expected_text) << c.what;
    EXPECT_EQ(announcements_, before + 1) << c.what;
    stored = *saved;
  }
  // The revision sequence goes on from the rewritten file.
  EXPECT_EQ(save("{\"n\":5}", two).error(), workspace_conflict_error());
  const std::string five = *save("{\"n\":5}", stored);

  // A window still at a revision another window saved over, after the removal: a conflict, as it
  // would have been; nothing is written.
  std::filesystem::remove(file());
  EXPECT_EQ(save("{\"n\":6}", two).error(), workspace_conflict_error());
  EXPECT_FALSE(std::filesystem::exists(file()));
  // From the revision the removed file held: written afresh.
  ASSERT_TRUE(save("{\"n\":6}", five).ok());
  EXPECT_EQ(**load(), "{\"n\":6}");
}

// Every save that replaces a draft which opened keeps it as the last good copy beside it,
// private and whole; a damaged draft is never taken for one, and the copy opens only as the
// workspace draft.
TEST_F(WorkspaceDraft, TheDraftBeforeTheNewestSaveIsKeptAsTheLastGoodOne) {
  const auto previous = [this] { return read_previous_draft(lock_, access()); };
  const auto previous_file = folder_.path() / "data" / "workspace.enc.prev";
  EXPECT_FALSE(previous()->has_value());
  const std::string one = *save("[1]", std::nullopt);
  EXPECT_FALSE(previous()->has_value());  // nothing was replaced
  const std::string two = *save("[2]", one);
  EXPECT_EQ(**previous(), "[1]");
  EXPECT_EQ(std::filesystem::status(previous_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string three = *patch(1, 1, "3", two);
  EXPECT_EQ(**previous(), "[2]");
  ASSERT_TRUE(save("[3]", three).ok());  // the same text: nothing replaced
  EXPECT_EQ(**previous(), "[2]");

  // One byte flipped: the current draft does not open, the last good one does, and a refused
  // save leaves it as it is.
  std::string damaged = read_file(file());
  damaged[damaged.size() / 2] ^= 0x01;
  write_file(file(), damaged);
  EXPECT_EQ(load().error().code, "STORE_AUTHENTICATION");
  EXPECT_EQ(save("[4]", three).error().code, "STORE_AUTHENTICATION");
  EXPECT_EQ(**previous(), "[2]");
  // Restoring it: the damaged file is set aside, the last good text saved as a fresh start.
  auto kept = set_aside_draft(lock_, access(), std::nullopt, [] { return Status(Ok{}); });
  ASSERT_TRUE(kept.ok() && kept->has_value());
  ASSERT_TRUE(save(**previous(), std::nullopt).ok());
  EXPECT_EQ(**load(), "[2]");

  // Under another name the copy does not open as another store file.
  std::filesystem::copy_file(previous_file, folder_.path() / "data" / "session.enc");
  auto held = native_state_error(lock_);
  EXPECT_EQ(read_store_file(*held, access(), "session.enc").error().code, "STORE_AUTHENTICATION");
}

// The key gone from a keychain that answers (a keyring reset, a new login keyring) is said as
// such, and no new key is made while a file sealed under the old one is stored; a sign-in
// sealed under it is set aside when a new key is made.
TEST_F(WorkspaceDraft, AMissingKeyIsNamedAndNoNewKeyIsMadeOverTheStoredFile) {
  const std::string one = *save("[1]", std::nullopt);
  {
    auto held = native_state_error(lock_);
    ASSERT_TRUE(write_store_file(*held, access(), "session.enc", "{\"s\":1}").ok());
  }
  const std::string sealed = read_file(file());
  ASSERT_EQ(keychain_.remove(*keychain_.open("workspace-aes256-key")).value(),
            KeychainRemoval::kRemoved);
  EXPECT_EQ(load().error(), workspace_key_missing_error());
  for (const auto& expected : {std::optional<std::string>(), std::optional<std::string>(one)}) {
    EXPECT_EQ(save("[2]", expected).error(), workspace_key_missing_error());
  }
  EXPECT_NE(workspace_key_missing_error().message, keychain_unavailable_error().message);
  {
    auto held = native_state_error(lock_);
    EXPECT_EQ(read_store_file(*held, access(), "session.enc").error(),
              workspace_key_missing_error());
    EXPECT_EQ(store_key(*held, access(), /*allow_creation=*/true).error(),
              workspace_key_missing_error());
  }
  EXPECT_EQ(read_file(file()), sealed);
  EXPECT_EQ(keychain_.item_count(), 0u);

  // The keychain not answering stays what it was.
  keychain_.set_failing(Operation::kRead, true);
  EXPECT_EQ(load().error(), keychain_unavailable_error());
  keychain_.set_failing(Operation::kRead, false);

  // Start afresh: the file aside, then a new key; the sign-in under the old key is set aside
  // too, never overwritten.
  ASSERT_TRUE(set_aside_draft(lock_, access(), std::nullopt, [] { return Status(Ok{}); }).ok());
  ASSERT_TRUE(save("[3]", std::nullopt).ok());
  EXPECT_EQ(keychain_.item_count(), 1u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "data")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("session-keyless-"); }));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "data" / "session.enc"));
}

// A folder where the store file belongs is said as such (not as a file too large), never
// written into nor over, and can be set aside like a damaged file.
TEST_F(WorkspaceDraft, AFolderInTheStoresPlaceIsNamedAsSuch) {
  std::filesystem::create_directories(file() / "inner");
  write_file(file() / "inner" / "note.txt", "kept");
  EXPECT_EQ(load().error(), store_not_file_error());
  EXPECT_EQ(save("[1]", std::nullopt).error(), store_not_file_error());
  read_draft_ahead(lock_, access());
  EXPECT_EQ(load().error(), store_not_file_error());
  auto kept = set_aside_draft(lock_, access(), std::nullopt, [] { return Status(Ok{}); });
  ASSERT_TRUE(kept.ok()) << kept.error().message;
  EXPECT_EQ(read_file(**kept / "inner" / "note.txt"), "kept");
  ASSERT_TRUE(save("[1]", std::nullopt).ok());
  EXPECT_EQ(**load(), "[1]");
}

// "Keep mine": the student's version becomes the stored draft in one step; the copy another
// program put back is moved aside, whole, and named.
TEST_F(WorkspaceDraft, TheStudentsVersionReplacesACopyPutBackWhichIsKeptAside) {
  const auto replace = [this](std::string_view data) {
    return replace_draft(lock_, access(), data, [this]() -> Status {
      ++announcements_;
      return Ok{};
    });
  };
  // Nothing stored: simply saved.
  auto first = replace("[0]");
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first->kept.has_value());

  const std::string one = *save("[1]", first->revision);
  const std::string older = read_file(file());
  const std::string two = *save("[2]", one);
  write_file(folder_.path() / "data" / "copy", older);
  std::filesystem::rename(folder_.path() / "data" / "copy", file());
  EXPECT_EQ(save("[3]", two).error(), workspace_changed_outside_error());

  const int before = announcements_;
  auto mine = replace("[3]");
  ASSERT_TRUE(mine.ok()) << mine.error().message;
  EXPECT_EQ(mine->revision, workspace_revision(as_byte_view("[3]")));
  ASSERT_TRUE(mine->kept.has_value());
  EXPECT_EQ(mine->kept->parent_path(), file().parent_path());
  EXPECT_TRUE(mine->kept->filename().string().starts_with("workspace-replaced-"));
  EXPECT_EQ(read_file(*mine->kept), older);
  EXPECT_EQ(**load(), "[3]");
  EXPECT_EQ(announcements_, before + 1);
  // Saving goes on from the student's version; a stale window meets a window's save.
  ASSERT_TRUE(save("[4]", mine->revision).ok());
  EXPECT_EQ(save("[5]", two).error(), workspace_conflict_error());

  // Without the key, the stored file stays where it is and no new key is made.
  const std::string sealed = read_file(file());
  ASSERT_EQ(keychain_.remove(*keychain_.open("workspace-aes256-key")).value(),
            KeychainRemoval::kRemoved);
  EXPECT_EQ(replace("[6]").error(), workspace_key_missing_error());
  EXPECT_EQ(read_file(file()), sealed);
  EXPECT_EQ(keychain_.item_count(), 0u);
}

}  // namespace
}  // namespace tavro::store
