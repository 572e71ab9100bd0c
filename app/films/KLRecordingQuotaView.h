#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {
class Label;
class ProgressView;
}  // namespace platform::ui

namespace lumidor {

class KLQuota;

// The recording time left of the profile's quota at the end of My
// Content's bar: "1h 30m left of 10h" over a thin bar that fills as the
// quota is used. The quota is fetched off the main thread whenever the
// kind changes or update is asked; only the answer to the latest fetch is
// shown. Main thread only.
class KLRecordingQuotaView : public platform::ui::View {
 public:
  explicit KLRecordingQuotaView(platform::ui::Rect frame = {});

  const std::shared_ptr<platform::ui::Label>& quotaLabel() const { return quotaLabel_; }
  const std::shared_ptr<platform::ui::ProgressView>& quotaProgressView() const { return quotaProgressView_; }
  const std::shared_ptr<KLQuota>& recordingsQuota() const { return recordingsQuota_; }
  // 1 permanent recordings, 2 temporary ones, 3 series; 0 until set.
  std::uint64_t quotaType() const { return quotaType_; }
  double xPadding() const { return 10; }

  // Told when a text needed more room than the view had and the view grew
  // towards the bar's leading side (its trailing edge stays), so the bar can
  // end where the view now begins.
  void setWidthDidChange(std::function<void()> widthDidChange) { widthDidChange_ = std::move(widthDidChange); }

  // A new kind loads the quota; the same kind does nothing.
  void setRecordingQuotaType(std::uint64_t quotaType);
  void update();
  void loadQuotaData();
  // Fetches whose answer has not reached the main queue yet (shown or, when
  // a later fetch began, dropped).
  std::size_t fetchesInFlight() const { return fetchesInFlight_; }

  // The text for a limit and a free amount in seconds (the same in both
  // directions); and the used share of the limit (0 for a limit of 0).
  static std::string quotaText(std::int64_t limit, std::int64_t free, const std::string& leftOf);
  static float usedShare(std::int64_t limit, std::int64_t free);

 private:
  void show(const std::shared_ptr<KLQuota>& quota);

  std::shared_ptr<platform::ui::Label> quotaLabel_;
  std::shared_ptr<platform::ui::ProgressView> quotaProgressView_;
  std::shared_ptr<KLQuota> recordingsQuota_;
  std::uint64_t quotaType_ = 0;
  std::uint64_t fetchGeneration_ = 0;
  std::size_t fetchesInFlight_ = 0;
  std::function<void()> widthDidChange_;
};

}  // namespace lumidor
