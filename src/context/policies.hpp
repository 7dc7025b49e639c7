// Content-security policies under which the pages run. The release policy admits only the
// application's own origin, so pages cannot reach the network. Commands travel through the web
// view's message handler and the origin's own bulk address; no other address is admitted, since
// anything a page may connect to is somewhere a page script could send what it holds.
#pragma once

#include <string_view>

namespace tavro::context {

inline constexpr std::string_view kReleasePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; frame-src 'none'; base-uri 'none'; "
    "form-action 'none'";

// Development builds load the pages from the local development server and its live-reload
// socket.
inline constexpr std::string_view kDevelopmentPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; connect-src 'self' "
    "http://localhost:1420 ws://localhost:1420; worker-src 'self' blob:; object-src 'none'; "
    "frame-src 'none'; base-uri 'none'; form-action 'none'";

inline constexpr std::string_view kDevelopmentUrl = "http://localhost:1420";

}  // namespace tavro::context
