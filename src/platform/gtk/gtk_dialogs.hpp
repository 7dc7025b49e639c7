// Message and file dialogs of the desktop: GTK message dialogs and the system file choosers.
// Every call must be made on the GTK main thread; completions run there too.
#pragma once

#include <memory>

#include "platform/dialogs.hpp"

namespace tavro::platform {

// A chosen entry that is no local file is handed over as an empty path.
std::unique_ptr<Dialogs> make_gtk_dialogs();

}  // namespace tavro::platform
