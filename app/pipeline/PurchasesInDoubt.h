// Purchases and subscriptions whose answer was lost and whose re-read failed
// too: the middleware may have carried them out, so Buy (or Subscribe) is
// not offered for them until a read of what the profile holds, sent after
// the doubt arose, has answered. Any thread.
#pragma once
#include <cstdint>
#include <string>

namespace lumidor::PurchasesInDoubt {

enum class Kind { product, subscription };
using Ticket = std::uint64_t;

// A product's purchase group id, or a subscription's id.
void add(Kind kind, const std::string& id);
bool contains(Kind kind, const std::string& id);
// Taken just before a read of the purchased products (or the subscriptions)
// is sent.
Ticket ticket();
// Such a read, sent at `ticket`, answered: every doubt of that kind raised
// before it is settled, the ones it lists as bought and the ones it does not.
void settle(Kind kind, Ticket sentAt);
void clear();

}  // namespace lumidor::PurchasesInDoubt
