// libFuzzer target: a cloud task's event stream as the service might send it. The first byte
// picks the chunk size, the rest is the stream; every cut block is read as an event, and each
// "id:" candidate as a resume cursor.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/task_events.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)tavro::cloud::parse_resume_cursor(stream.substr(0, 100));
  tavro::cloud::SseCutter cutter;
  while (!stream.empty()) {
    const std::string_view piece = stream.substr(0, chunk);
    stream.remove_prefix(piece.size());
    if (!cutter.feed(piece).ok()) return 0;
    while (auto block = cutter.next_block()) {
      auto read = tavro::cloud::read_task_block(*block);
      if (read.ok() && !read->ignored) {
        (void)tavro::cloud::task_event_payload("r", read->event, read->event_id);
      }
    }
  }
  return 0;
}
