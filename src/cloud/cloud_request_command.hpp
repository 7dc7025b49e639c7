// The page's one way to the cloud service: `cloud_request` and `read_cloud_bootstrap`.
#pragma once

#include "lib/command.hpp"

namespace tavro::cloud {

// service, path, method, expectedOrigin?, body?, headers? → {"status", "headers", "body"}.
app::CommandOutcome cloud_request(app::CommandCall& call);

// apiUrl → the service's "/v1/config" reply; from the workspace window only.
app::CommandOutcome read_cloud_bootstrap(app::CommandCall& call);

}  // namespace tavro::cloud
