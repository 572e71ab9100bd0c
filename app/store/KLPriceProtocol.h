#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lumidor {

// 0: the middleware gave no known word.
enum PriceType : std::uint64_t {
  PriceTypeUnknown = 0,
  PriceTypeCurrency = 1,
  PriceTypePoints = 2,
};

// A price as screens read it.
class KLPriceProtocol {
 public:
  virtual ~KLPriceProtocol() = default;
  virtual std::optional<double> value() const = 0;
  virtual void setValue(std::optional<double> value) = 0;
  virtual std::uint64_t type() const = 0;
  virtual void setType(std::uint64_t type) = 0;
  virtual std::optional<std::string> symbol() const = 0;
  virtual void setSymbol(std::optional<std::string> symbol) = 0;
};

}  // namespace lumidor
