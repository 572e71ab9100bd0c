/*
 * Guards the two changeable values of a content pair with one lock and builds its console text
 * from the info and media parts.
 */
#include "pipeline/Content.h"

namespace lumidor {

bool Content::inSubscription() const {
  std::lock_guard lock(mutex_);
  return inSubscription_;
}
void Content::setInSubscription(bool inSubscription) {
  std::lock_guard lock(mutex_);
  inSubscription_ = inSubscription;
}
std::optional<std::string> Content::contentInfoId() const {
  std::lock_guard lock(mutex_);
  return contentInfoId_;
}
void Content::setContentInfoId(std::optional<std::string> contentInfoId) {
  std::lock_guard lock(mutex_);
  contentInfoId_ = std::move(contentInfoId);
}

// Takes no lock here: info and media are const pointers, and their own description methods lock
// their records.
std::string Content::description() const {
  // The heading's spelling is the one the console always showed.
  return "\n=====\nContnetInfo\nInfo: " + (info ? info->description() : std::string("nil")) +
         "\nMedia items: " + (media ? media->description() : std::string("nil")) + " \n=====\n";
}

}  // namespace lumidor
