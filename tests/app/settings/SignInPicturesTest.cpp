// The sign-in screens as a person sees them, on a phone and a tablet, left
// to right and right to left: nothing clipped or overlapping, the texts
// drawn, the design's colours where it fixes them. LUMIDOR_SCREEN_PICTURES=DIR
// writes each picture there to look at.
#ifdef LUMIDOR_TESTS_DRAW
#include "SignInScreenTest.h"

#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "pavkit/UIColor+Pavkit.h"
#include "shell/controls/KLDropdownSelector.h"
#include "core/KLImageHelper.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;

// The order matters: nameOf uses each enumerator's value as an index into its table of names.
enum class Screen { loginSettings, authentication, login };

// One parameter set of the suite. The test body reads it through GetParam, and nameOf turns it
// into the test's name and the picture's name.
struct PictureRow {
  Screen screen;
  Layout layout;
  Direction direction;
};

// Joins the three parts without separators, so {authentication, tablet, rtl} gives
// "AuthenticationTabletRtl". GoogleTest accepts only letters, digits and underscores in a
// parameter's name, and no two rows may share one.
std::string nameOf(const PictureRow& row) {
  // Same order and length as Screen; a new enumerator needs its name here, or the index runs past
  // the table.
  static const char* screens[] = {"LoginSettings", "Authentication", "Login"};
  return std::string(screens[static_cast<int>(row.screen)]) + (row.layout == Layout::phone ? "Phone" : "Tablet") +
         (row.direction == Direction::ltr ? "Ltr" : "Rtl");
}

// GoogleTest finds this by argument-dependent lookup when it reports a failing row; without it the
// row would be printed as raw bytes.
void PrintTo(const PictureRow& row, std::ostream* os) { *os << nameOf(row); }

class SignInPictures : public SignInScreenTest, public ::testing::WithParamInterface<PictureRow> {
 protected:
  // Views sit in different parents, so their own frames can't be compared. A null target gives
  // window coordinates, which the overlap checks and the picture's sample points both use.
  ui::Rect inWindow(const ui::View& view) const { return view.convertRectToView(view.bounds(), nullptr); }

  // The views must lie inside the window and not on each other.
  void expectInsideAndApart(const std::vector<std::shared_ptr<ui::View>>& views) {
    // The pointers in the list are dereferenced unchecked, so a caller must pass views that exist.
    const ui::Rect screen = window()->bounds();
    for (std::size_t i = 0; i < views.size(); ++i) {
      const ui::Rect a = inWindow(*views[i]);
      EXPECT_TRUE(screen.containsRect(a)) << explain(views[i]->className() + " is cut by the screen's edge");
      // Starting at i + 1 takes each pair once and never sets a view against itself: three views
      // give 0-1, 0-2 and 1-2.
      for (std::size_t j = i + 1; j < views.size(); ++j) {
        EXPECT_FALSE(a.intersects(inWindow(*views[j])))
            << explain(views[i]->className() + " overlaps " + views[j]->className());
      }
    }
  }

  // Text drawn in the label: ink over its background.
  void expectInk(const platform::render::Picture& picture, const ui::View& view, const std::string& what) {
    const ui::Rect frame = inWindow(view);
    // One point in from the top left corner counts as background, which holds only while no text
    // or border reaches that spot.
    const auto background = picture.colorAt(ui::Point(frame.origin.x + 1, frame.origin.y + 1));
    // ASSERT leaves only this helper; the test that called it carries on with its next check.
    ASSERT_TRUE(background);
    EXPECT_GT(picture.inkIn(frame, *background), 20) << explain("no text drawn for " + what);
  }

  // Text of `color` reads against what is drawn behind the view (its top
  // left corner): at least 4.5:1.
  void expectReadable(const platform::render::Picture& picture, const ui::View& view, const std::optional<ui::Color>& color,
                      const std::string& what) {
    // Stops here because the colour is dereferenced below.
    ASSERT_TRUE(color) << what;
    const ui::Rect frame = inWindow(view);
    const auto background = picture.colorAt(ui::Point(frame.origin.x + 1, frame.origin.y + 1));
    ASSERT_TRUE(background);
    // Compares the colour the view reports, not the pixels of its text, so text that is never
    // drawn can still pass. expectInk covers that side.
    EXPECT_GE(contrastRatio(*color, *background), 4.5) << explain(what + " is hard to read on its background");
  }

  // The logo is drawn inside its frame, whatever its picture's size.
  void expectLogoFits(const ui::ImageView& logo) {
    ASSERT_TRUE(logo.image());
    const ui::Rect drawn = logo.imageRect();
    // The negative inset grows the frame by half a point on each side, to forgive rounding: in a
    // frame 100 wide, a logo from -0.5 to 100.5 still fits.
    EXPECT_TRUE(logo.bounds().insetBy(-0.5, -0.5).containsRect(drawn))
        << explain("the logo is drawn past its frame: " + std::to_string(drawn.size.width) + " wide");
    // Compares width over height. A 200 by 50 picture has 4.0; drawn at 120 by 30 it matches,
    // while 120 by 31 gives about 3.87 and fails.
    EXPECT_NEAR(drawn.size.width / drawn.size.height, logo.image()->size().width / logo.image()->size().height, 0.01)
        << "the logo keeps its proportions";
  }

  // A missing colour, as from a point with no sample, counts as not near. Alpha is not compared.
  static bool near(const std::optional<ui::Color>& color, const ui::Color& expected) {
    if (!color) return false;
    // Channels run from 0 to 1, so this allows a difference of two steps out of 255 but not four:
    // for a red of 152, 150 passes and 148 fails.
    auto close = [](double a, double b) { return std::abs(a - b) < 3.0 / 255; };
    return close(color->red, expected.red) && close(color->green, expected.green) && close(color->blue, expected.blue);
  }

  // The logo sits on the leading side.
  void expectLeadingLogo(const ui::View& logo, Direction direction) {
    // The middle decides, not an edge. Both comparisons are strict, so a logo centred exactly
    // fails in either direction.
    const double middle = inWindow(logo).origin.x + inWindow(logo).size.width / 2;
    if (direction == Direction::ltr) {
      EXPECT_LT(middle, window()->bounds().size.width / 2) << explain("the logo is not on the left");
    } else {
      EXPECT_GT(middle, window()->bounds().size.width / 2) << explain("the logo is not on the right");
    }
  }
};

TEST_P(SignInPictures, NothingIsCutOrCoveredAndTheColoursAreTheThemes) {
  const PictureRow& row = GetParam();
  // Set before the screen is made, so that it is built and laid out for this row from the start.
  setLayout(row.layout, row.direction);
  // Only the login screen lists stored profiles, so only its rows sign in first. If this fails,
  // the test goes on and stops at the wait for the user list.
  if (row.screen == Screen::login) signInWithPin("482915");

  switch (row.screen) {
    case Screen::loginSettings: {
      auto screen = showScene<KLLoginSettingsViewController>("KLLoginSettingsViewController");
      // Checked while the language list is still closed, since the open list covers the buttons.
      expectInsideAndApart({screen->mainLogoImageView(), screen->serverAddressTitleLabel(), screen->serverAddressInput(),
                            screen->serverPortTitleLabel(), screen->serverPortInput(), screen->languageInputView(),
                            screen->saveButton(), screen->clearButton()});
      expectLeadingLogo(*screen->mainLogoImageView(), row.direction);
      expectLogoFits(*screen->mainLogoImageView());
      // The checks below read this one picture, so it has to be taken before the tap opens the
      // list.
      auto picture = platform::render::Renderer().render(*window());
      expectInk(picture, *screen->serverAddressTitleLabel(), "the address title");
      expectReadable(picture, *screen->serverAddressTitleLabel(), screen->serverAddressTitleLabel()->textColor(),
                     "the address title");
      expectReadable(picture, *screen->serverAddressInput(), screen->serverAddressInput()->textColor(),
                     "the configured address");
      expectInk(picture, *screen->saveButton(), "SAVE");
      this->keepPicture(nameOf(row));
      // Open, the list stays on the screen and hides the buttons.
      driver().tap(driver().findByLabel("App language"));
      // The list counts as open once its frame has a height; checking straight after the tap could
      // measure it too early.
      ASSERT_TRUE(waitFor([&] { return screen->languageSelectorView()->frame().size.height > 0; }));
      EXPECT_TRUE(window()->bounds().containsRect(inWindow(*screen->languageSelectorView())))
          << explain("the language list runs off the screen");
      // The suffix gives the open state a picture of its own, such as
      // "LoginSettingsPhoneLtr-languages".
      this->keepPicture(nameOf(row) + "-languages");
      break;
    }
    case Screen::authentication: {
      // The lambda runs after the storyboard makes the controller and before it is shown, so the
      // user id is there when the screen appears.
      auto screen = showScene<KLAuthenticationViewController>(
          "KLAuthenticationViewController", [](KLAuthenticationViewController& s) { s.setTargetUserId(1002); });
      expectInsideAndApart({screen->mainLogoImageView(), screen->mainTitleLabel(), screen->inputTransparencyView(),
                            screen->cancelButton(), screen->authorizeButton(), screen->helpTransparencyView()});
      expectLeadingLogo(*screen->mainLogoImageView(), row.direction);
      expectLogoFits(*screen->mainLogoImageView());
      auto picture = platform::render::Renderer().render(*window());
      const auto placeholder = screen->textInputField()->attributedPlaceholder();
      // attributesAtIndex(0) needs a first character, so an empty placeholder must stop the test
      // here.
      ASSERT_TRUE(placeholder && placeholder->length() > 0);
      expectReadable(picture, *screen->textInputField(), placeholder->attributesAtIndex(0).foregroundColor,
                     "the PIN placeholder");
      expectReadable(picture, *screen->mainTitleLabel(), screen->mainTitleLabel()->textColor(), "the title");
      const ui::Rect button = inWindow(*screen->authorizeButton());
      // Eight points in on both axes, to sample the button's fill and not its edge or its centred
      // text.
      EXPECT_TRUE(near(picture.colorAt(ui::Point(button.origin.x + 8, button.origin.y + 8)),
                       pavkit::color::colorWithHexString("#989FA2")))
          << explain("the Authorize button is not #989FA2");
      // The background at the bottom, or just above the on-screen keyboard
      // the PIN field keeps up.
      const double bottom = ui::Keyboard::isShown() ? ui::Keyboard::frame().minY() : window()->bounds().size.height;
      // With a window 800 high and no keyboard the sample is at y 798; with a keyboard starting at
      // 500 it is at 498.
      EXPECT_TRUE(near(picture.colorAt(ui::Point(2, bottom - 2)), pavkit::color::colorWithHexString("#101010")))
          << explain("the background is not #101010");
      expectInk(picture, *screen->mainTitleLabel(), "the title");
      expectInk(picture, *screen->authorizeButton(), "Authorize");
      expectInk(picture, *screen->helpTextView(), "the help text");
      this->keepPicture(nameOf(row));
      break;
    }
    case Screen::login: {
      auto screen = showScene<KLLoginViewController>("KLLoginViewController");
      // The list fills while the clock runs, so its views can't be looked up before it has a user.
      ASSERT_TRUE(waitFor([&] { return !screen->userListView()->userList().empty(); }));
      // Both avatars in.
      ASSERT_TRUE(waitFor([] { return KLImageHelper::loadsFinished() >= 2; }));
      driver().settle();
      auto list = screen->userListView();
      // The profile in focus: avatar, name and PIN field side by side on screen.
      auto page = list->scrollView();
      // Each kind of view has its own base tag, and the same offset of 1 picks the avatar, name
      // and field of one profile.
      std::vector<std::shared_ptr<ui::View>> focused = {
          page->viewWithTag(KLLoginUsersListView::kAvatarTag + 1), page->viewWithTag(KLLoginUsersListView::kNameTag + 1),
          page->viewWithTag(KLLoginUsersListView::kPinFieldTag + 1), screen->mainLogoImageView()};
      expectInsideAndApart(focused);
      expectLeadingLogo(*screen->mainLogoImageView(), row.direction);
      expectLogoFits(*screen->mainLogoImageView());
      auto picture = platform::render::Renderer().render(*window());
      expectInk(picture, *page->viewWithTag(KLLoginUsersListView::kNameTag + 1), "Marko");
      // viewWithTag returns a plain view; the placeholder needs the text field type, and the cast
      // gives null if the tag belongs to something else.
      auto pin = std::dynamic_pointer_cast<ui::TextField>(page->viewWithTag(KLLoginUsersListView::kPinFieldTag + 1));
      ASSERT_TRUE(pin);
      const auto pinPlaceholder = pin->attributedPlaceholder();
      ASSERT_TRUE(pinPlaceholder && pinPlaceholder->length() > 0);
      expectReadable(picture, *pin, pinPlaceholder->attributesAtIndex(0).foregroundColor, "\"Enter PIN\"");
      this->keepPicture(nameOf(row));
      break;
    }
  }
}

// Three screens, two layouts and two directions make 12 rows. A new screen needs an entry here, a
// name in nameOf and a case in the test's switch.
std::vector<PictureRow> allRows() {
  std::vector<PictureRow> rows;
  for (Screen screen : {Screen::loginSettings, Screen::authentication, Screen::login}) {
    for (Layout layout : {Layout::phone, Layout::tablet}) {
      for (Direction direction : {Direction::ltr, Direction::rtl}) rows.push_back({screen, layout, direction});
    }
  }
  return rows;
}

// The last argument replaces GoogleTest's running numbers with nameOf, so a single row can be
// filtered by a name ending in, for example, "/LoginPhoneRtl".
INSTANTIATE_TEST_SUITE_P(Layouts, SignInPictures, ::testing::ValuesIn(allRows()),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace lumidor::testing
#endif
