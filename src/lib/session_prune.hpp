// The seam through which `configure` drops a stored cloud session that belongs to another
// login service: start-up registers the session store's pruning here; tests put their own.
#pragma once

#include <functional>
#include <string>

#include "tavro/common/result.hpp"

namespace tavro::app {

class App;

struct SessionOriginPruner {
  // Called after new settings are stored, with the calling window's label.
  std::function<Status(App& app, const std::string& caller_label)> prune;
};

}  // namespace tavro::app
