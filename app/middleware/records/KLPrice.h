#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLPriceProtocol.h"

namespace lumidor {

// A price: its value (a number or numeric text), its kind ("currency" 1,
// "points" 2, anything else 0) and its symbol.
class KLPrice : public KLPriceProtocol {
 public:
  KLPrice() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  static std::shared_ptr<KLPrice> initWithDictionary(const platform::base::Any& dictionary,
                                                     platform::base::ErrorPtr* error);

  std::optional<double> value() const override;
  void setValue(std::optional<double> value) override;
  std::uint64_t type() const override;
  void setType(std::uint64_t type) override;
  std::optional<std::string> symbol() const override;
  void setSymbol(std::optional<std::string> symbol) override;

 private:
  mutable std::mutex mutex_;
  std::optional<double> value_;
  std::uint64_t type_ = PriceTypeNone;
  std::optional<std::string> symbol_;
};

using KLPricePtr = std::shared_ptr<KLPrice>;

}  // namespace lumidor
