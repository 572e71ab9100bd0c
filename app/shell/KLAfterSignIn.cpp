/*
 * Keeps one shared callback in a function-local static, created on first use.
 */
#include "shell/KLAfterSignIn.h"

namespace lumidor {

std::function<void()>& KLAfterSignIn::fetching() {
  static std::function<void()> installed;
  return installed;
}

void KLAfterSignIn::run() {
  if (const auto& fetch = fetching()) fetch();
}

}  // namespace lumidor
