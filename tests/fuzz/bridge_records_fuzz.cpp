// The bridge's JSON records: the descriptor file, the browser's capture, the request to the
// application and its acknowledgement. A record that reads is written back and reads again.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/bridge/capture_check.hpp"

namespace {

template <class Read, class Write>
void read_and_write_back(std::string_view text, Read read, Write write, const char* record) {
  const auto value = read(text);
  if (!value) return;
  const auto written = write(value.value());
  if (!written) return;  // a record may read yet be too large to send
  tavro::fuzz::require(read(written.value()).ok(), record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro::bridge;
  const auto text = tavro::fuzz::as_text(data, size);
  read_and_write_back(text, read_descriptor, write_descriptor, "descriptor reads back");
  read_and_write_back(text, read_bridge_request, write_bridge_request, "request reads back");
  read_and_write_back(text, read_ack, write_ack, "acknowledgement reads back");
  const auto capture = read_browser_capture(text);
  if (capture) {
    (void)check_browser_capture(capture.value());
    const auto written = write_browser_capture(capture.value());
    if (written)
      tavro::fuzz::require(read_browser_capture(written.value()).ok(), "capture reads back");
  }
  return 0;
}
