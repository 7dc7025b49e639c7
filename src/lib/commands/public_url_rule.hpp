// The public HTTPS address rule as `configure` uses it. It belongs to the cloud code in
// common/; until that is part of this build, a local rule of the same name stands in.
#pragma once

#if __has_include("tavro/common/public_https_url.hpp")
#include "tavro/common/public_https_url.hpp"
#else
#include <string_view>

#include "tavro/common/result.hpp"

namespace tavro {
Status check_public_https_url(std::string_view text);
}  // namespace tavro
#define TAVRO_LOCAL_PUBLIC_URL_RULE 1
#endif
