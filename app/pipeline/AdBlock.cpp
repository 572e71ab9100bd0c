/*
 * Fills an ad block from JSON key by key and describes it in one line. Parsing again updates a
 * block without clearing fields whose keys are absent or unreadable.
 */
#include "pipeline/AdBlock.h"

#include "pipeline/Ad.h"
#include "pipeline/RecordReads.h"

namespace lumidor {

namespace reads = RecordReads;

void AdBlock::parse(const JSON& j) {
  if (auto v = reads::integer(j["id"])) id = v;
  if (auto v = reads::text(j["name"])) name = v;
  if (auto v = reads::integer(j["position"])) position = v;
  if (auto v = reads::number(j["duration"])) duration = static_cast<float>(*v);
  if (auto v = reads::integer(j["fixedVideoClipAdId"])) fixedVideoClipId = v;
  if (reads::text(j["blockContext"])) context = AdContext::onDemandVideo;
  // A text other than "VIDEOCLIP_FIXED" counts as a banner; no text leaves the type unset on a
  // fresh block.
  if (auto v = reads::text(j["contentType"])) contentType = *v == "VIDEOCLIP_FIXED" ? AdType::fixedVideoClip : AdType::banner;
  if (auto v = reads::texts(j["contentIds"])) contentIds = v;
}

std::string AdBlock::description() const {
  return "AdBlock " + name.value_or("(no name)") + ", ad " + (ad ? ad->description() : std::string("none"));
}

}  // namespace lumidor
