#pragma once
#include <memory>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// One playable resource (a stream of a channel, a film or its trailer), as
// the player chooses, signs and plays it. The older layer's KLMediaResource
// and the newer road's media-resource records implement it.
class KLMediaResourceProtocol {
 public:
  using Any = platform::base::Any;
  virtual ~KLMediaResourceProtocol() = default;

  virtual Any capabilities() const = 0;  // a text, or Null
  virtual void setCapabilities(Any capabilities) = 0;
  virtual Any duration() const = 0;  // a number, or Null
  virtual void setDuration(Any duration) = 0;
  // The address must be signed by the middleware before playing.
  virtual bool needsTokenization() const = 0;
  virtual void setNeedsTokenization(bool needsTokenization) = 0;
  virtual Any offset() const = 0;  // a number, or Null
  virtual void setOffset(Any offset) = 0;
  // The address as delivered ("" when there is none).
  virtual std::string originSrc() const = 0;
  virtual void setOriginSrc(std::string originSrc) = 0;
  // The address to play: the signed one while its signature holds.
  virtual std::string src() const = 0;
  virtual void setSrc(std::string src) = 0;
  // The signature has run out (or there is none).
  virtual bool isExpired() const = 0;
  virtual bool isHls() const = 0;
  virtual bool isMobileMedia() const = 0;
  // Takes over the signed address ("url") and its expiry ("expiresAt",
  // milliseconds since 1970) of the middleware's signing answer (a
  // dictionary; each record says what it does with anything else).
  virtual void updateWithTokenizedData(const platform::base::Any& data) = 0;
};

using KLMediaResourcePtr = std::shared_ptr<KLMediaResourceProtocol>;

}  // namespace lumidor
