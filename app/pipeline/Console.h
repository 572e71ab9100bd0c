#pragma once
#include <string_view>

namespace lumidor {

// The operation road's diagnostic lines go to standard output, one whole
// line per call even when several threads print at once.
void consolePrint(std::string_view line);

}  // namespace lumidor
