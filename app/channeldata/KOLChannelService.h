// The SDK's channel service over one request manager.
#pragma once
#include <memory>

namespace lumidor {

class KLRestAPIManager;

// What the SDK store hands out as its `channels`: made over the store's
// request manager on the store's first read and kept by it. Least form for
// now: it keeps the request manager its channel questions go through; the
// newer channel road fills in those questions.
class KOLChannelService {
 public:
  static std::shared_ptr<KOLChannelService> initWithRestApiManager(std::shared_ptr<KLRestAPIManager> restApiManager) {
    return std::shared_ptr<KOLChannelService>(new KOLChannelService(std::move(restApiManager)));
  }
  KOLChannelService(const KOLChannelService&) = delete;
  KOLChannelService& operator=(const KOLChannelService&) = delete;

  const std::shared_ptr<KLRestAPIManager>& restApiManager() const { return restApiManager_; }

 private:
  explicit KOLChannelService(std::shared_ptr<KLRestAPIManager> restApiManager)
      : restApiManager_(std::move(restApiManager)) {}
  const std::shared_ptr<KLRestAPIManager> restApiManager_;
};

}  // namespace lumidor
