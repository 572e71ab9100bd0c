#pragma once
#include <string>

// The script's data actions of the store on the newer request road, which
// has no screens yet. Each blocks its (background) thread until the API
// answered on the main queue, prints what the user would see, and answers
// "" or the failure's message.
namespace lumidor::headless {

// "subscriptions": the subscriptions offered, the active ones marked.
std::string listSubscriptions();
// "store": the products of the first store category, with price and
// purchase state.
std::string showStore();
// "buy": buys the first product of the first store category not yet
// bought, on its first terms, and shows it purchased.
std::string buyFromStore();

}  // namespace lumidor::headless
