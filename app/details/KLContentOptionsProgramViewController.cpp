/*
 * Holds one programme and the delegate for its actions. The programme is guarded by a mutex, while
 * the delegate is set without one.
 */
#include "details/KLContentOptionsProgramViewController.h"

#include "middleware/records/KLProgram.h"

namespace lumidor {

void KLContentOptionsProgramViewController::setupWithProgram(
    const std::shared_ptr<KLProgram>& program,
    const std::shared_ptr<KLContentOptionsViewControllerDelegate>& actionDelegate) {
  setProgram(program);
  setActionDelegate(actionDelegate);
}

std::shared_ptr<KLProgram> KLContentOptionsProgramViewController::program() const {
  std::lock_guard lock(programMutex_);
  return program_;
}

void KLContentOptionsProgramViewController::setProgram(const std::shared_ptr<KLProgram>& program) {
  // Copying before the lock keeps the guarded part down to a pointer move; null clears the stored
  // programme.
  auto copied = program ? program->copy() : nullptr;
  std::lock_guard lock(programMutex_);
  program_ = std::move(copied);
}

}  // namespace lumidor
