// save_workspace of a 25 MB draft from the page's message text to the sealed file on disk,
// through the command channel as the web view delivers it, and the steps it is made of. Compare
// with `openssl speed -evp aes-256-gcm` and a plain copy on the same machine
// (bench/run-workspace-save-bench.sh prints them side by side). The whole path should cost
// little more than its copies, the sealing and the two flushes of the atomic write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "context/context.hpp"
#include "lib/app.hpp"
#include "lib/command_sink.hpp"
#include "lib/native_state.hpp"
#include "lib/runtime.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/page_channel.hpp"
#include "store/json_wellformed.hpp"
#include "store/workspace_draft.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/atomic_file.hpp"
#include "tavro/common/in_memory_keychain.hpp"
#include "tavro/common/sealed_container.hpp"

namespace {

namespace fs = std::filesystem;
// 25,000,000 bytes, in decimal.
constexpr std::size_t kDraftSize = 25'000'000;

// A workspace-like draft: chat messages of German text, `variant` makes two drafts differ.
std::string make_draft(char variant) {
  // Raw strings keep \n as a literal backslash and n, which is a JSON escape inside the text. The
  // message also contains a non-ASCII character.
  const std::string message =
      R"({"role":"assistant","text":"Die Photosynthese wandelt Lichtenergie in chemische )"
      R"(Energie um. Dabei entstehen Glucose und Sauerstoff aus Kohlendioxid und Wasser.\n\n)"
      R"(Grüße","at":1714557600},)";
  // The draft begins {"v":"a","chat":[ for variant 'a'.
  std::string draft = "{\"v\":\"";
  draft += variant;
  draft += "\",\"chat\":[";
  while (draft.size() + message.size() + 3 < kDraftSize) draft += message;
  draft += "{}]}";
  return draft;
}

class Workbench {
 public:
  Workbench() {
    std::string pattern = (fs::temp_directory_path() / "tavro-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    for (const char* label : {"bar", "workspace"}) {
      (void)platform_.create_window({.label = label, .url = "index.html"});
    }
    // The command sink connects page messages on the fake platform to the app's commands and the
    // context.
    platform_.set_command_sink(tavro::app::make_command_sink(app_, context_));
    app_.manage(std::make_shared<tavro::app::NativeState>());
    // The keychain is registered under the Keychain interface type, with the in-memory one behind
    // it.
    app_.manage<tavro::Keychain>(std::make_shared<tavro::InMemoryKeychain>());
    app_.manage(std::make_shared<tavro::AppFolders>(
        tavro::AppFolders{folder_ / "data", folder_ / "cache", folder_ / "logs"}));
  }
  ~Workbench() {
    runtime_.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ignored);
  }

  // The reply's value (the new revision), or nothing on failure.
  std::optional<std::string> post(const std::string& wire_text) {
    // The message arrives as if sent by the workspace page, as raw text.
    auto answer = platform_.send_page_message("workspace", wire_text);
    // Waits up to two minutes for the answer. A timeout or a failed answer both yield nullopt.
    if (!platform_.pump_until([&] { return answer->answered(); }, std::chrono::minutes(2)) ||
        !answer->ok()) {
      return std::nullopt;
    }
    // Pumping and clearing the events raised by this save keeps them from piling up across
    // iterations.
    platform_.pump();
    platform_.clear_events();
    // The answer's value is read as a string, the new revision.
    return answer->value().get<std::string>();
  }

 private:
  fs::path folder_;
  tavro::platform::FakePlatform platform_;
  std::unique_ptr<tavro::app::Runtime> runtime_ = tavro::app::make_thread_runtime();
  tavro::app::App app_{platform_, *runtime_};
  tavro::context::Context context_ = tavro::context::make_context();
};

// The page's message text for a save of `draft` on top of `expected`.
std::string wire_text(const std::string& draft, const std::optional<std::string>& expected) {
  // The result is {"cmd":"save_workspace","args":{"data":draft,"expectedHash":revision or null}}.
  tavro::platform::Json message = {{"cmd", "save_workspace"}};
  message["args"] = {{"data", draft},
                     {"expectedHash", expected ? tavro::platform::Json(*expected) : nullptr}};
  return message.dump();
}

void SaveWorkspace25MBFromPage(benchmark::State& state) {
  Workbench bench;
  // The two drafts alternate, so every save changes the stored content. Both have the same length,
  // since they differ only in the variant character.
  const std::string drafts[2] = {make_draft('a'), make_draft('b')};
  std::optional<std::string> revision;
  std::size_t turn = 0;
  for (auto _ : state) {
    // Building the message text is outside the timing, so only delivery and the save are measured.
    state.PauseTiming();
    const std::string text = wire_text(drafts[turn % 2], revision);
    state.ResumeTiming();
    // Each reply's revision becomes the next save's expected hash.
    revision = bench.post(text);
    if (!revision) {
      state.SkipWithError("save failed");
      return;
    }
    ++turn;
  }
  // drafts[0].size() stands for both drafts, because their lengths are equal.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drafts[0].size()));
}
// Real time is used because the save runs on the runtime's threads and waits on disk flushes,
// which the main thread's CPU time would miss.
BENCHMARK(SaveWorkspace25MBFromPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store part alone: read and open the stored draft, compare, seal and write.
void SaveDraft25MB(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "tavro-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  tavro::InMemoryKeychain keychain;
  // Every save in the loop shares this lock and this access to the temporary folder and keychain.
  tavro::StoreLock lock;
  const tavro::StoreAccess access{fs::path(pattern), keychain};
  const std::string drafts[2] = {make_draft('a'), make_draft('b')};
  std::optional<std::string> revision;
  std::size_t turn = 0;
  for (auto _ : state) {
    // The turn counter picks the draft, and the previous revision is passed as the expected one.
    // The last argument is a callback that always returns an Ok status.
    auto saved = tavro::store::save_draft(lock, access, drafts[turn++ % 2], revision,
                                          [] { return tavro::Status(tavro::Ok{}); });
    if (!saved) {
      state.SkipWithError("save failed");
      // break rather than return, so the folder is still removed below.
      break;
    }
    revision = *saved;
  }
  fs::remove_all(pattern);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drafts[0].size()));
}
BENCHMARK(SaveDraft25MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps on their own.
void CheckDraft25MB(benchmark::State& state) {
  const std::string draft = make_draft('a');
  // Only the well-formedness check of the draft text is timed.
  for (auto _ : state) benchmark::DoNotOptimize(tavro::store::is_well_formed_json(draft));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * draft.size()));
}
BENCHMARK(CheckDraft25MB)->Unit(benchmark::kMillisecond);

void Revision25MB(benchmark::State& state) {
  const std::string draft = make_draft('a');
  for (auto _ : state) {
    // Only computing the revision over the draft bytes is timed.
    benchmark::DoNotOptimize(tavro::store::workspace_revision(tavro::as_byte_view(draft)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * draft.size()));
}
BENCHMARK(Revision25MB)->Unit(benchmark::kMillisecond);

void Seal25MB(benchmark::State& state) {
  const std::string draft = make_draft('a');
  const std::vector<std::uint8_t> key(32, 0x42);
  for (auto _ : state) {
    auto sealed = tavro::seal_container(tavro::as_byte_view(draft), key,
                                        tavro::as_byte_view("workspace.enc"));
    benchmark::DoNotOptimize(sealed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * draft.size()));
}
BENCHMARK(Seal25MB)->Unit(benchmark::kMillisecond);

void DecodePageMessage25MB(benchmark::State& state) {
  // The text includes the message envelope and JSON escaping, so it is a little longer than the
  // draft, and bytes are counted from the text.
  const std::string text = wire_text(make_draft('a'), std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(tavro::platform::decode_page_message(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodePageMessage25MB)->Unit(benchmark::kMillisecond);

void WriteFileAtomically25MB(benchmark::State& state) {
  const std::string draft = make_draft('a');
  std::string pattern = (fs::temp_directory_path() / "tavro-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const fs::path target = fs::path(pattern) / "workspace.enc";
  for (auto _ : state) {
    // Each iteration writes over the same target file.
    if (!tavro::write_private_file_atomic(target, tavro::as_byte_view(draft))) {
      state.SkipWithError("write failed");
    }
  }
  fs::remove_all(pattern);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * draft.size()));
}
BENCHMARK(WriteFileAtomically25MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void Copy25MB(benchmark::State& state) {
  const std::string draft = make_draft('a');
  for (auto _ : state) {
    // A plain string copy of the draft, as the baseline for the other steps.
    std::string copy = draft;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * draft.size()));
}
BENCHMARK(Copy25MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
