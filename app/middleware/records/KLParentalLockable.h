#pragma once
#include <cstdint>

namespace lumidor {

// Content that a profile's parental lock can hide: what the profile record
// needs to decide whether the content is locked (KLUser::
// isParentalyLockableForContent). Content kinds adopt it, each with its
// own rule:
//
// | kind              | hidden at once when          | rating tested                                  |
// |-------------------|------------------------------|------------------------------------------------|
// | KLProgram         | channelParentalHidden        | the larger of ageRating and channelAgeRating    |
// | KLUserChannel     | parentalHidden               | the channel's ageRating                         |
// | KOLContent        | never                        | the integer value of its ageRating              |
// | KLMovie           | never                        | its ageRating                                   |
// | KLStoreCategory   | never                        | the integer value of its ageRating              |
//
// Anything that does not adopt it is never locked.
class KLParentalLockable {
 public:
  virtual ~KLParentalLockable() = default;

  // True when the parental settings hide the content whatever its rating.
  virtual bool isParentalLockHidden() const { return false; }
  // The age rating the profile's rating is tested against.
  virtual std::int64_t parentalLockAgeRating() const = 0;
};

}  // namespace lumidor
