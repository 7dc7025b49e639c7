#include "lib/task_guard.hpp"

#include <cstdio>
#include <string>

#include "tavro/common/native_error.hpp"

namespace tavro::app {

void report_escaped_failure(std::string_view where, std::exception_ptr failure) noexcept {
  std::string what = "unknown failure";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    what = error_text(error);
  } catch (...) {
  }
  std::fprintf(stderr, "Tavro: failure in %.*s: %s\n", static_cast<int>(where.size()), where.data(),
               what.c_str());
}

}  // namespace tavro::app
