/*
 * Checks how KLError turns numeric codes into texts and error objects. Some codes have a fixed
 * text, some an empty one, and others name a key that is looked up in the Localizable.strings
 * table of the current language. errorWithCode takes its text from the code, while
 * errorWithDescription uses the text it is given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/KLError.h"
#include "platform/base/Paths.h"

using lumidor::KLError;

namespace {

// Replaces the whole table, as opening the stream truncates the file. The temporary stream closes
// at the end of its statement, so the text is on disk when the function returns.
void writeEnglishTable(const std::string& body) {
  auto folder = std::filesystem::path(platform::base::Paths::documents()) / "en.lproj";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Localizable.strings") << body;
}

// One code and the text expected for it, where an empty string means that the code is known to
// read as empty.
struct FixedRow {
  long code;
  const char* text;
};

TEST(KLErrorTest, FixedTextsAndUnknownCodes) {
  const FixedRow rows[] = {
      {62, "Token not found"},       {10000, "Undefined Error code!"},
      {10009, "No data available!"}, {10012, "All request retry attempts are spent. Finished."},
      {20009, "Invalid user pin!"},  {20017, "Channel not found!"},
      {8, ""},                       {522, ""},
      {20004, ""},                   {20018, ""},
      {-1, "unknown error"},  // a transport code keeps the platform's text
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(KLError::descriptionForCode(row.code), row.text);
    auto error = KLError::errorWithCode(row.code);
    EXPECT_EQ(error->domain(), lumidor::kKLErrorDomain);
    EXPECT_EQ(error->code(), row.code);
    EXPECT_EQ(error->localizedDescription(), row.text);
  }
}

TEST(KLErrorTest, KeyRowsAreLookedUpInTheCurrentLanguageAtEachCall) {
  writeEnglishTable("\"RAZIV_CONTENT_OPTION_FAVORITE_MOVIE_EXISTS\" = \"Already a favourite\";\n");
  EXPECT_EQ(KLError::descriptionForCode(70), "Already a favourite");
  // Same key, new text: the second lookup must read the rewritten table, so a text kept from the
  // first call would fail here.
  writeEnglishTable("\"RAZIV_CONTENT_OPTION_FAVORITE_MOVIE_EXISTS\" = \"Is a favourite already\";\n");
  EXPECT_EQ(KLError::errorWithCode(70)->localizedDescription(), "Is a favourite already");
  // A key the table lacks reads as the key itself.
  EXPECT_EQ(KLError::descriptionForCode(451), "RAZIV_GEO_IP_RESTICTION_MESSAGE");
}

TEST(KLErrorTest, ErrorWithDescriptionKeepsCodeAndTextAsGiven) {
  // Code 10000 has a fixed text of its own, "Undefined Error code!", but the given text wins.
  auto error = KLError::errorWithDescription("Server difficulties! We don't have cached data.", 10000);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");

  auto outside = KLError::errorWithDescription("teapot", 418);
  EXPECT_EQ(outside->code(), 418);
  EXPECT_EQ(outside->localizedDescription(), "teapot");

  // No text is filled in from the code: 20017 alone would read "Channel not found!", yet this
  // error has no description at all.
  auto none = KLError::errorWithDescription(std::nullopt, 20017);
  EXPECT_EQ(none->code(), 20017);
  EXPECT_FALSE(none->hasLocalizedDescription());
}

}  // namespace
