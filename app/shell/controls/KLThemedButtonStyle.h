#pragma once
#include <optional>

#include "core/KLThemeManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

namespace lumidor {

// The look the cancel and save buttons share; only the background differs.
void applyThemedButtonStyle(platform::ui::Button& button, std::optional<platform::ui::Color> background);

}  // namespace lumidor
