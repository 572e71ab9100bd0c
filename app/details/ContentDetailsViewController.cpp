/*
 * Copies the presenter's three texts into the screen's outlets at view load, so the presenter must
 * be set before then; one set later is not picked up.
 */
#include "details/ContentDetailsViewController.h"

#include "core/Console.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace lumidor {

void ContentDetailsViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (!contentPresenter) {
    consolePrint("No content presenter available. Please set content presenter first.");
    return;
  }
  // The outlets are weak, so one that is unset or already gone is skipped and the others still get
  // their text.
  if (auto label = titleLabel.lock()) label->setText(contentPresenter->title());
  if (auto label = subtitleLabel.lock()) label->setText(contentPresenter->subtitle());
  if (auto text = descriptionTextView.lock()) text->setText(contentPresenter->descriptionText());
}

}  // namespace lumidor
