/*
 * A stub: the limit is ignored and the block dropped uncalled.
 */
#include "store/KOLProductService.h"

namespace lumidor {

void KOLProductService::mostWatchedProductsWithLimit(unsigned long, Block) const {}

}  // namespace lumidor
