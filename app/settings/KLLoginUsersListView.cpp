/*
 * Shows the given profiles as pages of a vertical scroll view, one profile a page, and passes a
 * typed PIN, or a profile that still needs authorising, to the delegate. setup must come first,
 * since setUserList and the layout use the views it makes. The row views are found by tag, a base
 * for the kind of view plus the index in userList_, so list and tags have to stay in step.
 * Dragging dims the rows and hides the PIN field; the page where scrolling rests gets the focus.
 * shift_ holds the current move for the keyboard, which a new layout keeps.
 */
#include "settings/KLLoginUsersListView.h"

#include <cmath>

#include "core/KLPersistentStorage.h"
#include "core/KLThemeManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/NSString+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "settings/KLSignInSupport.h"
#include "core/KLImageHelper.h"
#include "platform/ui/Keyboard.h"
#include "shell/controls/KLTextField.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;

namespace {

// Phone and tablet measures of one page.
struct Measures {
  // scroll is both the height of the scroll view and that of one page. The avatar's middle must be
  // the page's middle, where the selection bar lies: rowStart + avatar / 2 is 40 + 30 = 70 of 140
  // on a phone and 50 + 40 = 90 of 180 on a tablet.
  double strip, bar, scroll, rowStart, avatar, nameGap;
};
Measures measures() {
  if (pavkit::Pavkit::isPad()) return {42, 84, 180, 50, 80, 15};
  return {32, 64, 140, 40, 60, 10};
}

// Distance the list and the bar move up while a PIN is typed on an on-screen keyboard.
constexpr double kMoveUp = 60;
constexpr double kUnfocusedAlpha = 0.6;
constexpr double kFocusDuration = 0.3;
// As long as kFocusDuration, the time the list takes to slide back after editing ends.
constexpr double kLoginDelay = 0.3;

}  // namespace

// The subviews are left to setup, because shared_from_this fails while the constructor runs.
KLLoginUsersListView::KLLoginUsersListView(ui::Rect frame) : View(frame) {}

// Adds the strip, the bar and the scroll view in this order, so the rows are drawn above the
// selection bar. Calling it needs a shared_ptr that owns the view, as the scroll view takes it as
// delegate.
void KLLoginUsersListView::setup() {
  const Measures m = measures();
  auto& theme = KLThemeManager::sharedInstance();
  auto self = std::dynamic_pointer_cast<KLLoginUsersListView>(shared_from_this());

  transparencyView_ = std::make_shared<ui::View>(ui::Rect());
  transparencyView_->setBackgroundColor(theme.colorBackgroundTransparentLight());
  addSubview(transparencyView_);

  userSelectionView_ = std::make_shared<ui::View>(ui::Rect());
  userSelectionView_->setBackgroundColor(theme.colorBackgroundTransparentLight());
  // Half the bar's height as radius gives it round ends.
  userSelectionView_->layer()->setCornerRadius(m.bar / 2);
  userSelectionView_->setClipsToBounds(true);
  userSelectionView_->setAccessibilityLabel("User Selection View");
  // Hidden until setUserList supplies profiles to select.
  userSelectionView_->setHidden(true);
  addSubview(userSelectionView_);

  scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect());
  // Paging stops at multiples of the scroll view's height, which equals one row's page, so
  // scrolling comes to rest on a profile.
  scrollView_->setPagingEnabled(true);
  scrollView_->setScrollEnabled(true);
  scrollView_->setBounces(true);
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setAlwaysBounceHorizontal(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  // The scroll view is a single page high; without this the profiles before and after the current
  // one would be cut off.
  scrollView_->setClipsToBounds(false);
  scrollView_->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::onDrag);
  scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
  addSubview(scrollView_);
  placeViews();
}

// The strip along the leading edge (the left one, or the right one in a
// right-to-left layout), the selection bar and the list across the middle,
// and the rows, at the view's size.
void KLLoginUsersListView::placeViews() {
  const Measures m = measures();
  // Remembered so that layoutSubviews can tell a real change of size from a repeated layout pass.
  placedSize_ = bounds().size;
  const double width = placedSize_.width;
  const double mid = placedSize_.height / 2;
  const double stripHeight = superview() ? superview()->bounds().size.height : placedSize_.height;
  transparencyView_->setFrame(leadingFrame(ui::Rect(0.1, 0, m.strip, stripHeight), width));
  // Both offsets are stored without shift_, so moveInterfaceToDirection can work out its targets
  // from them. In a phone view 320 high the bar rests at 160 - 32 = 128 and the list at 160 - 70 =
  // 90; moved up they are at 68 and 30.
  userSelectionViewOffset_ = mid - m.bar / 2;
  userSelectionView_->setFrame(
      ui::Rect(pavkit::Pavkit::isRTL() ? -50 : 0, userSelectionViewOffset_ + shift_, width - 10, m.bar));
  scrollViewOffset_ = mid - m.scroll / 2;
  scrollView_->setFrame(ui::Rect(0, scrollViewOffset_ + shift_, width, m.scroll));
  layoutRows();
}

void KLLoginUsersListView::layoutSubviews() {
  View::layoutSubviews();
  // scrollView_ is null until setup has run. A pass at an unchanged size leaves the frames alone,
  // including ones being animated.
  if (scrollView_ && bounds().size != placedSize_) placeViews();
}

double KLLoginUsersListView::pageHeight() const { return measures().scroll; }

// Takes over the list and rebuilds the rows; a profile's position in it becomes its page and its
// tag index.
void KLLoginUsersListView::setUserList(std::vector<KLUserPtr> userList) {
  userList_ = std::move(userList);
  userSelectionView_->setHidden(false);
  fillScrollView();
}

// Removes the old rows, makes four tagged views for a profile without frames, then places them and
// sets the focus.
void KLLoginUsersListView::fillScrollView() {
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(2, 2);
  auto& theme = KLThemeManager::sharedInstance();
  const Measures m = measures();
  auto self = std::dynamic_pointer_cast<KLLoginUsersListView>(shared_from_this());

  // Goes through a copy, because removeFromSuperview changes the subview list. The tag test spares
  // the scroll view's other subviews; for it to catch whole rows, kAvatarTag has to be the lowest
  // of the four tag bases.
  for (const auto& old : std::vector<std::shared_ptr<ui::View>>(scrollView_->subviews())) {
    if (old->tag() >= kAvatarTag) old->removeFromSuperview();
  }

  for (std::size_t i = 0; i < userList_.size(); ++i) {
    const auto& user = userList_[i];
    const long index = static_cast<long>(i);

    auto avatar = std::make_shared<ui::ImageView>(ui::Rect());
    avatar->setTag(kAvatarTag + index);
    avatar->setBackgroundColor(ui::Color::whiteColor());
    avatar->layer()->setCornerRadius(m.avatar / 2);
    avatar->layer()->setBorderWidth(1);
    avatar->layer()->setBorderColor(ui::Color::lightGrayColor());
    avatar->setClipsToBounds(true);
    scrollView_->addSubview(avatar);
    KLImageHelper::loadImage(user->avatarUrl(), avatar, KLImageHelper::kDefaultImageAvatar);

    auto nameLabel = std::make_shared<ui::Label>(ui::Rect());
    nameLabel->setTag(kNameTag + index);
    nameLabel->setFont(font);
    nameLabel->setTextColor(theme.colorText());
    nameLabel->setText(user->name().value_or(""));
    scrollView_->addSubview(nameLabel);

    auto separator = std::make_shared<ui::View>(ui::Rect());
    separator->setTag(kSeparatorTag + index);
    separator->setBackgroundColor(ui::Color::grayColor());
    // Separator and PIN field start hidden and are shown together by setFocusToUserAtIndex.
    separator->setHidden(true);
    scrollView_->addSubview(separator);

    auto field = std::make_shared<KLTextField>(ui::Rect());
    field->setTag(kPinFieldTag + index);
    field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    field->setKeyboardType(ui::KeyboardType::numbersAndPunctuation);
    // The return key is what submits the PIN, through textFieldShouldReturn.
    field->setReturnKeyType(ui::ReturnKeyType::go);
    field->setSecureTextEntry(true);
    field->setFont(font);
    field->setTextColor(theme.colorText());
    field->setHidden(true);
    scrollView_->addSubview(field);
  }
  // The order counts: the rows need frames and a content size before setFocusToRecentUser scrolls,
  // and dimming comes before one row is lit again.
  layoutRows();
  updatePasswordsPlaceholderText();
  detachFocusForAllUsers();
  setFocusToRecentUser();
}

// One page a profile: the avatar at the leading edge, the name beside it,
// then the separator and the PIN field to the trailing edge.
void KLLoginUsersListView::layoutRows() {
  // Also runs on a change of size, so it moves the existing views and creates none. Phone example,
  // left to right, width 400, a name 100 wide: the name starts at 60 + 4 + 10 = 74, the separator
  // at 194, and the PIN field runs from 214 to 376. Right to left, the name starts at 226, the
  // separator at 205, and the field runs from 0 to 185.
  const Measures m = measures();
  const bool rtl = pavkit::Pavkit::isRTL();
  const double width = bounds().size.width;
  for (std::size_t i = 0; i < userList_.size(); ++i) {
    const long index = static_cast<long>(i);
    auto avatar = scrollView_->viewWithTag(kAvatarTag + index);
    auto nameLabel = std::dynamic_pointer_cast<ui::Label>(scrollView_->viewWithTag(kNameTag + index));
    auto separator = scrollView_->viewWithTag(kSeparatorTag + index);
    auto field = scrollView_->viewWithTag(kPinFieldTag + index);
    if (!avatar || !nameLabel || !separator || !field) continue;
    // Top of the avatar in content coordinates: on a phone 40 for the first profile, 180 for the
    // second.
    const double rowY = m.rowStart + m.scroll * static_cast<double>(i);
    avatar->setFrame(ui::Rect(rtl ? width - m.avatar - 2 : 2, rowY, m.avatar, m.avatar));

    const double nameWidth =
        pavkit::string::textSizeWithFont(pavkit::string::trim(nameLabel->text().value_or("")), nameLabel->font().get(),
                                         ui::Size(500, 40))
            .width;
    // Centres the name, 40 high, on the avatar: 180 + 30 - 20 = 190 for the second profile on a
    // phone.
    const double nameY = rowY + m.avatar / 2 - 20;
    double nameX = m.avatar + 4 + m.nameGap;
    if (rtl) nameX = width - m.avatar - 4 - m.nameGap - nameWidth;
    nameLabel->setFrame(ui::Rect(nameX, nameY, nameWidth, 40));

    const double separatorX = rtl ? nameX - 21 : nameX + nameWidth + 20;
    separator->setFrame(ui::Rect(separatorX, nameY + 5, 1, 30));
    field->setFrame(rtl ? ui::Rect(0, nameY, separatorX - 20, 40)
                        : ui::Rect(separatorX + 20, nameY, width - separatorX - 44, 40));
  }
  // One full page a profile, so the last one can also scroll to the middle: three profiles on a
  // phone make 420.
  scrollView_->setContentSize(ui::Size(width, m.scroll * static_cast<double>(userList_.size())));
}

// Depends on isAuthorized, so it has to run again when a profile's authorisation changes. The
// accessibility label adds the name, since the prompt alone would be the same for several rows.
void KLLoginUsersListView::updatePasswordsPlaceholderText() {
  for (std::size_t i = 0; i < userList_.size(); ++i) {
    auto field = std::dynamic_pointer_cast<KLTextField>(scrollView_->viewWithTag(kPinFieldTag + static_cast<long>(i)));
    if (!field) continue;
    const std::string text = localized(userList_[i]->isAuthorized() ? "RAZIV_ENTER_PIN" : "RAZIV_AUTHORIZE");
    field->updatePlaceHolder(text);
    field->setAccessibilityLabel(userList_[i]->name().value_or("") + " " + text);
  }
  // The profiles' authorisation is known now.
  takeTypingIntoShownField();
}

// Dims the rows at once, without animation. The separator's hidden flag stands for the PIN field
// too, so the two must be shown and hidden together.
void KLLoginUsersListView::detachFocusForAllUsers() {
  for (std::size_t i = 0; i < userList_.size(); ++i) {
    const long index = static_cast<long>(i);
    if (auto avatar = scrollView_->viewWithTag(kAvatarTag + index)) avatar->setAlpha(kUnfocusedAlpha);
    if (auto name = scrollView_->viewWithTag(kNameTag + index)) name->setAlpha(kUnfocusedAlpha);
    auto separator = scrollView_->viewWithTag(kSeparatorTag + index);
    if (separator && !separator->isHidden()) {
      separator->setHidden(true);
      if (auto field = scrollView_->viewWithTag(kPinFieldTag + index)) field->setHidden(true);
    }
  }
}

// Lights one row and leaves the others as they are, so callers dim them first. An index outside
// the list is ignored, which covers index 0 of an empty list and a page worked out during a
// bounce.
void KLLoginUsersListView::setFocusToUserAtIndex(long index) {
  if (index < 0 || index >= static_cast<long>(userList_.size())) return;
  auto avatar = scrollView_->viewWithTag(kAvatarTag + index);
  auto name = scrollView_->viewWithTag(kNameTag + index);
  auto separator = scrollView_->viewWithTag(kSeparatorTag + index);
  auto field = scrollView_->viewWithTag(kPinFieldTag + index);
  if (!avatar || !name || !separator || !field) return;
  // Made transparent before being unhidden, so they fade in instead of appearing at once.
  separator->setAlpha(0);
  field->setAlpha(0);
  separator->setHidden(false);
  field->setHidden(false);
  // The block holds the views themselves, so they outlive a refill of the list during the fade.
  ui::View::animateWithDuration(kFocusDuration, [avatar, name, separator, field] {
    avatar->setAlpha(1);
    name->setAlpha(1);
    separator->setAlpha(1);
    field->setAlpha(1);
  });
  takeTypingIntoShownField();
}

void KLLoginUsersListView::takeTypingIntoShownField() {
  // At a computer's keyboard the PIN is typed into the field shown, with
  // no click on it first (a phone waits for the tap that brings its
  // keyboard up). A profile still to be authorised is opened by its tap.
  if (ui::Keyboard::isOnScreenKeyboardAvailable()) return;
  for (std::size_t i = 0; i < userList_.size(); ++i) {
    auto field = scrollView_->viewWithTag(kPinFieldTag + static_cast<long>(i));
    // An attempt to edit an unauthorised profile's field makes textFieldShouldBeginEditing ask for
    // authorisation; the check keeps mere focus from setting that off.
    if (field && !field->isHidden() && userList_[i]->isAuthorized()) {
      field->becomeFirstResponder();
      return;
    }
  }
}

// Prefers the id stored at the last submitted PIN, then the current user, then the first profile.
void KLLoginUsersListView::setFocusToRecentUser() {
  Any recent = KLPersistentStorage::getObjectForKey(kLastUserKey);
  if (recent.isNull()) {
    if (auto current = KLUserManager::sharedInstance().getCurrentUser()) recent = current->id();
  }
  if (recent.isNull()) {
    setFocusToUserAtIndex(0);
    return;
  }
  for (std::size_t i = 0; i < userList_.size(); ++i) {
    if (!(userList_[i]->id() == recent)) continue;
    // Jumps to the page without animation: index 2 on a phone is offset 280. The focus is set by
    // hand below, as no drag takes place that would end in focusPageAtRest.
    if (i > 0) scrollView_->setContentOffset(ui::Point(0, pageHeight() * static_cast<double>(i)), false);
    setFocusToUserAtIndex(static_cast<long>(i));
    return;
  }
}

// 0 moves list and bar up, another value moves them back.
void KLLoginUsersListView::moveInterfaceToDirection(int direction) {
  // The move up makes room for an on-screen keyboard; without one it would
  // only cut the next profile at the edge.
  shift_ = direction == 0 && ui::Keyboard::isOnScreenKeyboardAvailable() ? -kMoveUp : 0;
  auto scroll = scrollView_;
  auto bar = userSelectionView_;
  // Targets are worked out from the resting offsets, not from the current frames, so repeated
  // calls don't add up.
  const double scrollY = scrollViewOffset_ + shift_;
  const double barY = userSelectionViewOffset_ + shift_;
  ui::View::animateWithDuration(kFocusDuration, 0, ui::AnimationOptionCurveEaseOut, [scroll, bar, scrollY, barY] {
    auto frame = scroll->frame();
    frame.origin.y = scrollY;
    scroll->setFrame(frame);
    frame = bar->frame();
    frame.origin.y = barY;
    bar->setFrame(frame);
  });
}

// Turns a PIN field's tag back into its profile; a tag outside the range gives null, which callers
// must check.
KLUserPtr KLLoginUsersListView::userForField(const ui::TextField& textField) const {
  const long index = textField.tag() - kPinFieldTag;
  if (index < 0 || index >= static_cast<long>(userList_.size())) return nullptr;
  return userList_[static_cast<std::size_t>(index)];
}

// For a profile not yet authorised, false keeps the field from being edited, and the delegate, if
// there is one, is sent the id instead.
bool KLLoginUsersListView::textFieldShouldBeginEditing(ui::TextField& textField) {
  auto user = userForField(textField);
  if (user && !user->isAuthorized()) {
    if (auto target = delegate()) target->redirectToAuthenticationForUserId(user->id());
    return false;
  }
  return true;
}

void KLLoginUsersListView::textFieldDidBeginEditing(ui::TextField&) { moveInterfaceToDirection(0); }

void KLLoginUsersListView::textFieldDidEndEditing(ui::TextField&) { moveInterfaceToDirection(1); }

// Ends editing first, which lets the list slide back down, then hands the PIN to the delegate
// after kLoginDelay. Without a matching profile or a delegate nothing is stored or sent.
bool KLLoginUsersListView::textFieldShouldReturn(ui::TextField& textField) {
  textField.resignFirstResponder();
  auto user = userForField(textField);
  auto target = delegate();
  if (!user || !target) return true;
  const Any userId = user->id();
  // Stored before the login is tried, so setFocusToRecentUser returns to this profile whatever the
  // outcome.
  KLPersistentStorage::setObject(userId, kLastUserKey);
  const std::string pin = textField.text();
  // The delegate may go away during the delay, so it is held weakly; id and PIN are copied because
  // the row may be gone by then.
  std::weak_ptr<KLLoginUsersListViewDelegate> weak = target;
  platform::dispatch::after(kLoginDelay, platform::dispatch::main(), [weak, userId, pin] {
    if (auto receiver = weak.lock()) receiver->loginUserById(userId, pin);
  });
  return true;
}

// Typing ends and the rows go dim as soon as a drag starts; the focus comes back when the
// scrolling rests.
void KLLoginUsersListView::scrollViewWillBeginDragging(ui::ScrollView&) {
  endEditing(true);
  detachFocusForAllUsers();
}

void KLLoginUsersListView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
  // With deceleration still to come the page isn't settled, and scrollViewDidEndDecelerating sets
  // the focus instead.
  if (!willDecelerate) focusPageAtRest();
}

void KLLoginUsersListView::scrollViewDidEndDecelerating(ui::ScrollView&) { focusPageAtRest(); }

// Finds the page nearest to the offset, as setFocusToUserAtIndex expects an index.
void KLLoginUsersListView::focusPageAtRest() {
  const double page = scrollView_->bounds().size.height;
  // Guards the division below against a scroll view without height.
  if (page <= 0) return;
  const double offset = scrollView_->contentOffset().y;
  // Rounds to the nearest page. With pages of 140, offset 280 gives floor(1.5) + 1 = 2, offset 69
  // gives -1 + 1 = 0 and offset 70 gives 0 + 1 = 1. A bounce to -80 gives -1, which is ignored.
  setFocusToUserAtIndex(static_cast<long>(std::floor((offset - page / 2) / page)) + 1);
}

// Sends touches on the background, the strip, the bar or no view at all to the scroll view, so a
// drag can start outside its one-page frame. Other views that are hit, such as the PIN field, keep
// their touches.
std::shared_ptr<ui::View> KLLoginUsersListView::hitTest(ui::Point point, const ui::Event* event) {
  auto hit = View::hitTest(point, event);
  if (!hit || hit.get() == this || hit == transparencyView_ || hit == userSelectionView_ || hit == scrollView_) {
    return scrollView_;
  }
  return hit;
}

}  // namespace lumidor
