#pragma once
#include <string_view>

namespace lumidor {

// The operation road's diagnostic lines, on the app's console
// (platform::base::Console): one whole line per call, whatever the thread.
void consolePrint(std::string_view line);

}  // namespace lumidor
