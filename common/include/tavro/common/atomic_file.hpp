// The application's one way of writing a file: a private temporary file beside the target,
// flushed to the device, renamed over the target in one step, then the folder flushed. A reader
// sees the old file or the whole new one; the result is readable by its owner only.
#pragma once

#include <filesystem>
#include <functional>

#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro {

// FILE_IO on any failure. A failure before the rename leaves the target as it was; no
// temporary file (".tavro-<uuid>.tmp") is left behind by any failure. A failure to flush the
// folder is reported although the target already holds the new content.
Status write_private_file_atomic(const std::filesystem::path& target, ByteView bytes);

// The same for content handed out in pieces: `produce` gives each piece to the sink in order, and
// its failure (or the sink's, FILE_IO) fails the write as a failed write of bytes does.
using ByteSink = std::function<Status(ByteView)>;
using ContentProducer = std::function<Status(const ByteSink&)>;
Status write_private_file_atomic_from(const std::filesystem::path& target,
                                      const ContentProducer& produce);

// The same for a program the application starts itself: the file is made 0700 before the
// rename, so whoever sees it under its name can run it at once.
Status write_private_executable_atomic(const std::filesystem::path& target, ByteView bytes);

// Removes what writes cut short by a crash left in `folder`: regular files of this user named
// like our temporary files, directly in the folder; links, folders and other users' files stay.
// Only while no write of ours can be running there (at start-up, before the first one). Gives
// how many were removed.
std::size_t remove_leftover_temporary_files(const std::filesystem::path& folder);

namespace detail {

enum class AtomicWriteStep {
  kCreateFolders,
  kCreateTemporary,
  kWrite,
  kFlushFile,
  kCloseFile,
  kRename,
  kOpenFolder,
  kFlushFolder,
};

// Test seam: answering true makes that step fail as the system would. The step's call is then
// not made, except for kCloseFile, where the descriptor is closed (as Linux always does) and
// the close still reported as failed.
using AtomicWriteFault = std::function<bool(AtomicWriteStep)>;

Status write_private_file_atomic(const std::filesystem::path& target, ByteView bytes,
                                 const AtomicWriteFault& fault);
Status write_private_file_atomic_from(const std::filesystem::path& target,
                                      const ContentProducer& produce,
                                      const AtomicWriteFault& fault);

}  // namespace detail
}  // namespace tavro
