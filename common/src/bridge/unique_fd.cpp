/*
 * UniqueFd::reset closes any held non-negative descriptor, then adopts the new one.
 */
#include "tavro/common/bridge/unique_fd.hpp"

#include <unistd.h>

namespace tavro::bridge {

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace tavro::bridge
