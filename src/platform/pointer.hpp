// The pointer, read by a thread of its own without the main thread: each reader has its own
// connection to the display and is used by one thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tavro::platform {

struct PointerState {
  std::int32_t x = 0;  // physical pixels, screen coordinates
  std::int32_t y = 0;
  bool primary_button = false;  // held down now
  bool operator==(const PointerState&) const = default;
};

class PointerReader {
 public:
  virtual ~PointerReader() = default;
  // Nothing when the display does not answer.
  virtual std::optional<PointerState> read() = 0;
};

// Managed state: app.state<platform::PointerSource>().
class PointerSource {
 public:
  virtual ~PointerSource() = default;
  // A reader for the calling thread; nothing when the display cannot be reached.
  virtual std::unique_ptr<PointerReader> open() = 0;
};

}  // namespace tavro::platform
