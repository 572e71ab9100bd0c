#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"
#include "model/KLContentMediaProtocol.h"

namespace lumidor {

// One playable variant of a film on the newer road (the content-media
// answers); its id is the content media id. Filled once by parse; a product
// that reads its variants marks isPurchased on this shared record, and the
// interface's setters may change the rest, so every value is kept under the
// record's lock.
class ContentMedia : public ParsableRecord<ContentMedia>, public KLContentMediaProtocol {
 public:
  using Texts = std::optional<std::vector<std::string>>;

  // "id", "uid", "contentInfoId", "quality" (texts), "threeD", "subtitles"
  // and "audios" (only when every element is a text), "mediaResources" and
  // the "mediaResources" of a "promo" object (MediaResourceResponseData).
  void parse(const JSON& json) override;

  Text id() const;
  Texts audioList() const;
  Texts subtitleList() const;
  bool threeD() const { return is3D(); }
  // The lists as sent; nothing when the answer held none.
  std::optional<MediaResources> mediaResourcesIfAny() const;
  std::optional<MediaResources> promoRes() const;

  // ---- KLContentMediaProtocol ----
  Any audios() const override;
  void setAudios(Any audios) override;
  Text contentInfoId() const override;
  void setContentInfoId(Text contentInfoId) override;
  Text contentMediaId() const override { return id(); }
  void setContentMediaId(Text) override {}  // the id is the record's own
  bool is3D() const override;
  void setIs3D(bool) override {}  // as sent
  MediaResources mediaResources() const override;
  void setMediaResources(MediaResources mediaResources) override;
  Text quality() const override;
  void setQuality(Text quality) override;
  // The mobile promo resources; none (after "Could not find promo
  // resources!") when the answer held no promo list.
  MediaResources promoResources() const override;
  void setPromoResources(MediaResources) override {}  // computed
  Any subtitles() const override;
  void setSubtitles(Any subtitles) override;
  Text uid() const override;
  void setUid(Text uid) override;
  bool hasMobileResourcesInHls() const override;
  bool isPurchased() const override;
  void setIsPurchased(bool isPurchased) override;
  // False (after "Could not find media resources!") without a list.
  bool hasMobileMediaResource() const override;
  // The promo list is already limited to mobile resources.
  bool offersPromoResource(const KLMediaResourceProtocol&) const override { return true; }

  std::string description() const;

 private:
  mutable std::mutex mutex_;
  Text id_, uid_, contentInfoId_;
  Texts audios_, subtitles_;
  Text quality_;
  bool threeD_ = false;
  std::optional<MediaResources> mediaResources_, promoRes_;
  bool isPurchased_ = false;
};

using ContentMediaPtr = std::shared_ptr<ContentMedia>;

}  // namespace lumidor
