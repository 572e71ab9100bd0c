/*
 * Maps a price from JSON and guards its three fields with one lock. The table's conversions turn
 * raw input into a number or a kind code, and its store functions go through the public setters,
 * so mapping and later changes take the same locked path. Value and symbol can be unset, while the
 * kind always holds a code.
 */
#include "middleware/records/KLPrice.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;

namespace {

const std::vector<KLJSONField<KLPrice>>& priceFields() {
  static const std::vector<KLJSONField<KLPrice>> table{
      {"value", "value", KLJSONKind::Real,
       [](KLPrice& p, const Any& v) { p.setValue(v.isNull() ? std::nullopt : std::optional<double>(v.doubleValue())); },
       [](const KLPrice& p) { return p.value() ? Any(*p.value()) : Any(); },
       [](const Any* v) {
         // An absent value stays empty, so a price of 0 can be told from a price that is not
         // known.
         const auto real = KLStoreRecordSupport::realValue(v);
         return real ? Any(*real) : Any();
       }},
      {"type", "type", KLJSONKind::Integer, [](KLPrice& p, const Any& v) { p.setType(static_cast<std::uint64_t>(v.intValue())); },
       [](const KLPrice& p) { return Any(p.type()); },
       [](const Any* v) {
         // The word is replaced by its code before storing, which is why the row's kind is Integer
         // although the JSON holds text: "points" is stored as 2.
         return Any(KLStoreRecordSupport::codeForWord(v, {{"currency", PriceTypeCurrency}, {"points", PriceTypePoints}}));
       }},
      {"symbol", "symbol", KLJSONKind::Text, [](KLPrice& p, const Any& v) { p.setSymbol(KLJSONValue::text(v)); },
       [](const KLPrice& p) { return p.symbol() ? Any(*p.symbol()) : Any(); }},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLPrice> KLPrice::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto price = std::make_shared<KLPrice>();
  if (!KLJSONMapper::map(dictionary, *price, priceFields(), error)) return nullptr;
  return price;
}

std::optional<double> KLPrice::value() const {
  std::lock_guard lock(mutex_);
  return value_;
}
void KLPrice::setValue(std::optional<double> value) {
  std::lock_guard lock(mutex_);
  value_ = value;
}
std::uint64_t KLPrice::type() const {
  std::lock_guard lock(mutex_);
  return type_;
}
void KLPrice::setType(std::uint64_t type) {
  std::lock_guard lock(mutex_);
  type_ = type;
}
std::optional<std::string> KLPrice::symbol() const {
  std::lock_guard lock(mutex_);
  return symbol_;
}
void KLPrice::setSymbol(std::optional<std::string> symbol) {
  std::lock_guard lock(mutex_);
  symbol_ = std::move(symbol);
}

}  // namespace lumidor
