#pragma once

namespace lumidor {

// Registers the screens that buy: the subscriptions screen, the product and
// subscription details, the variants chooser and the purchase dialog.
void registerBuyingScreens();

}  // namespace lumidor
