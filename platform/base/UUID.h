#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::base {

// A random (version 4) universally unique identifier, written as the
// platform writes it: upper-case hexadecimal in 8-4-4-4-12 groups.
class UUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  UUID();  // a fresh random identifier
  explicit UUID(const Bytes& bytes) : bytes_(bytes) {}
  // Reads the 8-4-4-4-12 text form in either case; nullopt when malformed.
  static std::optional<UUID> fromString(std::string_view text);

  std::string UUIDString() const;
  const Bytes& bytes() const { return bytes_; }
  bool operator==(const UUID&) const = default;

 private:
  Bytes bytes_{};
};

// Shorthand for UUID().UUIDString().
std::string makeUUIDString();

}  // namespace platform::base
