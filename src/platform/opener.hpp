// Hands an address or a folder to the desktop's default application, never through a shell.
// Managed state: app.state<platform::Opener>().
#pragma once

#include <filesystem>
#include <string>

#include "tavro/common/result.hpp"

namespace tavro::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace tavro::platform
