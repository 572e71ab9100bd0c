/*
 * Records attachments and clean-ups under one mutex, without calling the player. cleanUp clears
 * the attached flag but keeps the list, so integrations() still shows past attachments until
 * reset().
 */
#include "platform/services/QoEAnalytics.h"

namespace platform::services {

QoEAnalytics& QoEAnalytics::sharedInstance() {
  static QoEAnalytics* instance = new QoEAnalytics();
  return *instance;
}

void QoEAnalytics::enableLogTrace() {
  std::lock_guard lock(mutex_);
  logTrace_ = true;
}

bool QoEAnalytics::logTraceEnabled() const {
  std::lock_guard lock(mutex_);
  return logTrace_;
}

void QoEAnalytics::initializeAssetForPlayer(const std::shared_ptr<media::Player>& player, QoEAssetInformation asset,
                                            QoERegistrationInformation registration) {
  std::lock_guard lock(mutex_);
  // Only the raw address is stored, so the entry does not keep the player alive; it can serve to
  // compare identity, but may dangle later.
  integrations_.push_back(QoEIntegration{std::move(asset), std::move(registration), player.get()});
  attached_ = true;
}

void QoEAnalytics::cleanUp() {
  std::lock_guard lock(mutex_);
  attached_ = false;
  // Counts each call, even when nothing is attached.
  ++cleanUps_;
}

std::vector<QoEIntegration> QoEAnalytics::integrations() const {
  std::lock_guard lock(mutex_);
  return integrations_;
}

int QoEAnalytics::cleanUps() const {
  std::lock_guard lock(mutex_);
  return cleanUps_;
}

bool QoEAnalytics::isAttached() const {
  std::lock_guard lock(mutex_);
  return attached_;
}

void QoEAnalytics::reset() {
  std::lock_guard lock(mutex_);
  logTrace_ = false;
  attached_ = false;
  integrations_.clear();
  cleanUps_ = 0;
}

}  // namespace platform::services
