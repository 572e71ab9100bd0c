#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lumidor {

enum PriceType : std::uint64_t {
  PriceTypeNone = 0,      // kind not given
  PriceTypeCurrency = 1,  // money, shown with its currency symbol
  PriceTypePoints = 2,    // the operator's pay points
};

// A price as screens read it.
class KLPriceProtocol {
 public:
  virtual ~KLPriceProtocol() = default;
  virtual std::optional<double> value() const = 0;
  virtual void setValue(std::optional<double> value) = 0;
  virtual std::uint64_t type() const = 0;  // a PriceType
  virtual void setType(std::uint64_t type) = 0;
  virtual std::optional<std::string> symbol() const = 0;
  virtual void setSymbol(std::optional<std::string> symbol) = 0;
};

}  // namespace lumidor
