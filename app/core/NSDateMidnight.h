#pragma once
#include "platform/base/Date.h"

namespace lumidor {

// `midnight` of the date additions: despite its name, the last second of
// the date's day in GMT (23:59:59 of the day the date falls on in GMT).
platform::base::Date midnight(platform::base::Date date);

}  // namespace lumidor
