#pragma once
#include <memory>
#include <string>
#include <vector>

#include "middleware/records/KLUser.h"
#include "platform/base/Any.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace lumidor {

// What the profile list asks of its screen.
class KLLoginUsersListViewDelegate {
 public:
  virtual ~KLLoginUsersListViewDelegate() = default;
  // A profile that is not authorised on this device was touched.
  virtual void redirectToAuthenticationForUserId(const platform::base::Any& userId) = 0;
  // A profile's PIN was submitted.
  virtual void loginUserById(const platform::base::Any& userId, const std::string& pin) = 0;
};

// The account's profiles, one per page of a vertical paging list: avatar,
// name and PIN field. The profile in focus shows its PIN field; the one whose
// PIN was submitted last is in focus when the list is built.
//
// The views of profile i carry the tags 100 + i (avatar), 200 + i (name),
// 300 + i (separator) and 400 + i (PIN field).
class KLLoginUsersListView : public platform::ui::View,
                             public platform::ui::TextFieldDelegate,
                             public platform::ui::ScrollViewDelegate {
 public:
  static constexpr const char* kLastUserKey = "Client_loginLastUser";
  static constexpr long kAvatarTag = 100;
  static constexpr long kNameTag = 200;
  static constexpr long kSeparatorTag = 300;
  static constexpr long kPinFieldTag = 400;

  explicit KLLoginUsersListView(platform::ui::Rect frame);

  // Builds the strip, the selection bar and the list for the view's frame.
  void setup();

  std::shared_ptr<KLLoginUsersListViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLLoginUsersListViewDelegate>& delegate) { delegate_ = delegate; }

  const std::vector<KLUserPtr>& userList() const { return userList_; }
  // Keeps the profiles, shows the selection bar and rebuilds the pages.
  void setUserList(std::vector<KLUserPtr> userList);

  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::View>& transparencyView() const { return transparencyView_; }
  const std::shared_ptr<platform::ui::View>& userSelectionView() const { return userSelectionView_; }

  void fillScrollView();
  // Each PIN field asks for the PIN of an authorised profile and for
  // authorisation otherwise.
  void updatePasswordsPlaceholderText();
  void detachFocusForAllUsers();
  void setFocusToUserAtIndex(long index);
  void setFocusToRecentUser();
  // 0 moves the list up out of the keyboard's way, 1 puts it back.
  // Without an on-screen keyboard the PIN field shown takes the typing.
  void takeTypingIntoShownField();
  void moveInterfaceToDirection(int direction);

  bool textFieldShouldBeginEditing(platform::ui::TextField& textField) override;
  void textFieldDidBeginEditing(platform::ui::TextField& textField) override;
  void textFieldDidEndEditing(platform::ui::TextField& textField) override;
  bool textFieldShouldReturn(platform::ui::TextField& textField) override;

  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

  // A resized window: the strip, the bar and the list stay centred in the
  // new height, the rows span the new width.
  void layoutSubviews() override;

  // Touches on the list's own background go to the list, so a drag
  // anywhere on it scrolls.
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point, const platform::ui::Event* event) override;
  bool pointInside(platform::ui::Point point, const platform::ui::Event* event) const override { return true; }

 private:
  double pageHeight() const;
  void placeViews();
  void layoutRows();
  void focusPageAtRest();
  KLUserPtr userForField(const platform::ui::TextField& textField) const;

  std::weak_ptr<KLLoginUsersListViewDelegate> delegate_;
  std::vector<KLUserPtr> userList_;
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::View> transparencyView_;
  std::shared_ptr<platform::ui::View> userSelectionView_;
  double userSelectionViewOffset_ = 0;
  double scrollViewOffset_ = 0;
  double shift_ = 0;  // up out of an on-screen keyboard's way while a PIN is typed
  platform::ui::Size placedSize_;
};

}  // namespace lumidor
