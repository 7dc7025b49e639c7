// The capture helper program, built with this one and carried inside it.
#pragma once

#include "tavro/common/secret_bytes.hpp"

namespace tavro::capture {

ByteView embedded_capture_helper();

}  // namespace tavro::capture
