#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// The app's configuration: one value per configuration key. Values are read
// from the resource file at creation; later sources are applied on top with
// parseAndUpdateConfigData. Readers may run on any thread while a source is
// applied, so the values live in one snapshot swapped under a lock.
class KLConfigurationManager {
 public:
  static KLConfigurationManager& sharedInstance();

  void parseAndUpdateConfigData(const platform::base::Dictionary& data, bool isServerData);

  std::string REMOTE_LOGGING_URL() const;

 private:
  KLConfigurationManager();
  struct Values {
    std::string REMOTE_LOGGING_URL;
  };
  std::shared_ptr<const Values> values() const;

  mutable std::mutex mutex_;
  std::shared_ptr<const Values> values_ = std::make_shared<Values>();
  platform::base::Dictionary configData_;
};

}  // namespace lumidor
