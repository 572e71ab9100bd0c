// Media-selection groups of an asset and the item's selection in them.
#include <gtest/gtest.h>

#include "platform/media/MediaConstants.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

// Scripts one stream with three audio and two subtitle options, then checks what the asset's
// groups report and how the item's selection reacts to valid, empty and foreign requests. SetUp
// calls the base version first because that resets the shared catalogue itemFor writes to; in the
// other order the script would be lost. Options and defaults are read from the group, while the
// current choice is read from the item. Tests compare groups and options by identity, so audible_
// and legible_ have to come from item_'s own asset.
class MediaSelectionTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StreamScript script;
    // The fourth value of an entry is read back through isPlayable(), the fifth as the title in
    // commonMetadata().
    script.audibleOptions = {
        {"English", "en", AVMediaTypeAudio, true, "Original"},
        {"Slovenščina", "sl", AVMediaTypeAudio},
        {"Unknown", std::nullopt, AVMediaTypeAudio, false},
    };
    // An index into audibleOptions, so 1 makes the Slovenian track the default. The subtitle
    // default stays unset, which the tests see as a null defaultOption().
    script.audibleDefault = 1;
    script.legibleOptions = {
        {"English", "en", AVMediaTypeSubtitle},
        {"English CC", "en", AVMediaTypeClosedCaption},
    };
    item_ = itemFor("http://cdn.test/film.m3u8", script);
    audible_ = item_->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible);
    legible_ = item_->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicLegible);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can dereference both
    // groups without checking them.
    ASSERT_TRUE(audible_ && legible_);
  }
  PlayerItemPtr item_;
  MediaSelectionGroupPtr audible_, legible_;
};

TEST_F(MediaSelectionTest, GroupsCarryTheScriptedOptions) {
  // Fatal because the code below indexes options 0 to 2.
  ASSERT_EQ(audible_->options().size(), 3u);
  const auto& english = audible_->options()[0];
  EXPECT_EQ(english->displayName(), "English");
  EXPECT_EQ(english->extendedLanguageTag(), "en");
  EXPECT_EQ(english->mediaType(), AVMediaTypeAudio);
  EXPECT_TRUE(english->hasMediaCharacteristic(AVMediaCharacteristicAudible));
  EXPECT_FALSE(english->hasMediaCharacteristic(AVMediaCharacteristicLegible));
  ASSERT_EQ(english->commonMetadata().size(), 1u);
  EXPECT_EQ(english->commonMetadata()[0].commonKey, AVMetadataCommonKeyTitle);
  EXPECT_EQ(english->commonMetadata()[0].stringValue, "Original");

  const auto& unknown = audible_->options()[2];
  EXPECT_FALSE(unknown->isPlayable());
  EXPECT_FALSE(unknown->extendedLanguageTag().has_value());
  // An entry scripted without a title yields no metadata item at all, not one with an empty
  // string.
  EXPECT_TRUE(unknown->commonMetadata().empty());

  EXPECT_EQ(audible_->defaultOption(), audible_->options()[1]);
  EXPECT_EQ(legible_->defaultOption(), nullptr);
  // Whether a group may be empty does not depend on its size: audio refuses an empty selection,
  // subtitles accept one.
  EXPECT_FALSE(audible_->allowsEmptySelection());
  EXPECT_TRUE(legible_->allowsEmptySelection());
  EXPECT_EQ(legible_->options()[1]->mediaType(), AVMediaTypeClosedCaption);

  // The same group every time; none for a characteristic without options.
  EXPECT_EQ(item_->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible), audible_);
  EXPECT_EQ(item_->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicVisual), nullptr);
  // This address was given no script, and its asset has no audible group.
  EXPECT_EQ(PlayerItem::playerItemWithURL(url("http://cdn.test/plain.mp4"))
                ->asset()
                ->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible),
            nullptr);
}

TEST_F(MediaSelectionTest, SelectionStartsAtTheDefaultAndFollowsSelectMediaOption) {
  // With no selection made yet, audio reports the scripted default at index 1, not the first
  // option, and subtitles without a default report null.
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(audible_), audible_->options()[1]);
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(legible_), nullptr);

  item_->selectMediaOption(audible_->options()[0], audible_);
  item_->selectMediaOption(legible_->options()[0], legible_);
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(audible_), audible_->options()[0]);
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(legible_), legible_->options()[0]);

  // Subtitles may be switched off; audio may not.
  item_->selectMediaOption(nullptr, legible_);
  // The null request for audio is dropped, so the earlier choice of option 0 stays; it does not
  // fall back to the default at index 1.
  item_->selectMediaOption(nullptr, audible_);
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(legible_), nullptr);
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(audible_), audible_->options()[0]);
}

TEST_F(MediaSelectionTest, AnOptionOfAnotherGroupIsIgnored) {
  // An option must belong to the group passed with it. This mismatch leaves audio on its default,
  // option 1.
  item_->selectMediaOption(legible_->options()[0], audible_);
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(audible_), audible_->options()[1]);

  // A group of another asset with the same script is not this item's.
  auto other = PlayerItem::playerItemWithURL(url("http://cdn.test/film.m3u8"));
  auto otherAudible = other->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible);
  item_->selectMediaOption(otherAudible->options()[0], otherAudible);
  // For a group it does not own, item_ answers with that group's default, option 1, although
  // option 0 was requested one line earlier.
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(otherAudible), otherAudible->options()[1]);
  // The foreign request also leaves the item's own group alone, so a match by option position or
  // language would break this line.
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(audible_), audible_->options()[1]);
  item_->selectMediaOption(audible_->options()[0], nullptr);  // no group: nothing happens
  EXPECT_EQ(item_->selectedMediaOptionInMediaSelectionGroup(nullptr), nullptr);
}

// Audio cannot be empty, so with no default the item falls back to option 0 while defaultOption()
// itself stays null. A subtitle group without a default starts with no selection instead.
TEST_F(MediaSelectionTest, AnAudibleGroupWithoutDefaultPlaysItsFirstOption) {
  StreamScript script;
  script.audibleOptions = {{"A", "aa", AVMediaTypeAudio}, {"B", "bb", AVMediaTypeAudio}};
  auto item = itemFor("http://cdn.test/nodefault.m3u8", script);
  auto group = item->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible);
  EXPECT_EQ(group->defaultOption(), nullptr);
  EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(group), group->options()[0]);
}

}  // namespace
}  // namespace platform::media
