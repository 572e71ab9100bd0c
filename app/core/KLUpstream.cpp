/*
 * Forwards each question to a std::function held in one process-wide set of answers. Each
 * forwarder tests its function first, because calling an empty std::function throws; when nothing
 * is installed the caller gets an empty value, and setDeviceType does nothing.
 */
#include "core/KLUpstream.h"

namespace lumidor {

using platform::base::Any;

KLUpstream::Answers& KLUpstream::installed() {
  // Built on the first call, so code that installs answers during static initialisation finds it
  // ready.
  static Answers answers;
  return answers;
}

Any KLUpstream::currentUserId() {
  const auto& ask = installed().currentUserId;
  return ask ? ask() : Any();
}

std::optional<std::string> KLUpstream::currentUserLanguage() {
  const auto& ask = installed().currentUserLanguage;
  return ask ? ask() : std::nullopt;
}

Any KLUpstream::region() {
  const auto& ask = installed().region;
  return ask ? ask() : Any();
}

std::string KLUpstream::deviceUID() {
  const auto& ask = installed().deviceUID;
  return ask ? ask() : std::string();
}

void KLUpstream::setDeviceType(std::int64_t deviceType) {
  if (const auto& tell = installed().setDeviceType) tell(deviceType);
}

std::optional<platform::base::Dictionary> KLUpstream::requestConfiguration() {
  const auto& ask = installed().requestConfiguration;
  return ask ? ask() : std::nullopt;
}

void KLUpstream::requestThemePackage(ThemeSuccess success, ThemeFailure failure) {
  const auto& ask = installed().requestThemePackage;
  if (!ask) {
    // A missing answer still replies to the caller, so failure handlers must accept a null error.
    if (failure) failure(nullptr);
    return;
  }
  ask(std::move(success), std::move(failure));
}

std::shared_ptr<platform::ui::Image> KLUpstream::requestImageForUrl(const std::string& url) {
  const auto& ask = installed().requestImageForUrl;
  return ask ? ask(url) : nullptr;
}

}  // namespace lumidor
