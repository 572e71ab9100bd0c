#pragma once
#include <memory>
#include <mutex>

#include "shell/KLBaseViewController.h"

namespace lumidor {

class KLProgram;

// The options of one programme: the programme and who performs its
// actions. The routing shows a programme's options with the content
// options screen under this screen's nib name; this class adds nothing to
// what a base screen does.
class KLContentOptionsProgramViewController : public KLBaseViewController {
 public:
  KLContentOptionsProgramViewController() = default;

  // Keeps a copy of the programme and the delegate (weakly).
  void setupWithProgram(const std::shared_ptr<KLProgram>& program,
                        const std::shared_ptr<KLContentOptionsViewControllerDelegate>& actionDelegate);

  std::shared_ptr<KLContentOptionsViewControllerDelegate> actionDelegate() const { return actionDelegate_.lock(); }
  void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) {
    actionDelegate_ = delegate;
  }
  // Read and written from any thread.
  std::shared_ptr<KLProgram> program() const;
  void setProgram(const std::shared_ptr<KLProgram>& program);

 private:
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate_;
  mutable std::mutex programMutex_;
  std::shared_ptr<KLProgram> program_;
};

}  // namespace lumidor
