// Answers from the web that are not the middleware's: the small HTML pages
// the web view shows (a promotion's or a notice's page) and the public video
// site's search answer. The first byte picks which:
//   'h'  an HTML page, read as the web view reads it
//   'v'  a video search answer, read as the search reads it
//
// Beyond "no crash": a page reads the same twice; a page that is UTF-8 gives
// UTF-8 title, text and labels (a numeric reference never makes a surrogate
// or a code point past U+10FFFF); every video found has a watch address
// that parses and whose "v" field gives back the video's id.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "platform/foundation/JSON.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"
#include "platform/ui/WebPage.h"

namespace {

using lumidor::fuzz::Input;

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool samePage(const platform::ui::WebPage& a, const platform::ui::WebPage& b) {
  if (a.title != b.title || a.text != b.text || a.controls.size() != b.controls.size()) return false;
  for (std::size_t i = 0; i < a.controls.size(); ++i) {
    const auto& x = a.controls[i];
    const auto& y = b.controls[i];
    if (x.label != y.label || x.function != y.function || x.href != y.href) return false;
  }
  return true;
}

void page(std::string_view html) {
  const std::string text(html);
  const auto first = platform::ui::WebPage::parse(text);
  LUMIDOR_FUZZ_CHECK(samePage(first, platform::ui::WebPage::parse(text)), text);
  if (!isUtf8(text)) return;
  if (first.title) LUMIDOR_FUZZ_CHECK(isUtf8(*first.title), *first.title);
  LUMIDOR_FUZZ_CHECK(isUtf8(first.text), first.text);
  for (const auto& control : first.controls) {
    LUMIDOR_FUZZ_CHECK(isUtf8(control.label), control.label);
    if (control.function) LUMIDOR_FUZZ_CHECK(isUtf8(*control.function), *control.function);
    if (control.href) LUMIDOR_FUZZ_CHECK(isUtf8(*control.href), *control.href);
  }
}

// The string at a path of nested objects, as a search answer holds it.
const std::string* stringAt(const platform::base::Any& value, std::initializer_list<const char*> path) {
  const platform::base::Any* at = &value;
  for (const char* key : path) {
    const auto* dictionary = at->getDictionary();
    at = dictionary ? dictionary->find(key) : nullptr;
    if (!at) return nullptr;
  }
  return at->getString();
}

void videoAnswer(std::string_view answer) {
  platform::foundation::JSONReadingOptions options;
  options.allowFragments = true;
  const auto parsed = platform::foundation::JSONSerialization::parse(answer, nullptr, options);
  if (!parsed) return;
  const auto* object = parsed->getDictionary();
  const auto* items = object ? object->find("items") : nullptr;
  if (!items || !items->getArray()) return;
  // The ids of the elements that are whole videos, in order.
  std::vector<std::string> ids;
  for (const auto& element : *items->getArray()) {
    const auto* id = stringAt(element, {"id", "videoId"});
    if (id && stringAt(element, {"snippet", "title"}) && stringAt(element, {"snippet", "description"}) &&
        stringAt(element, {"snippet", "thumbnails", "medium", "url"})) {
      ids.push_back(*id);
    }
  }
  const auto found = lumidor::KLYoutubeResultItem::itemsFromList(*items->getArray());
  LUMIDOR_FUZZ_CHECK(found.size() == ids.size(), std::string(answer));
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::string address = found[i]->youtubeUrl();
    const auto url = platform::net::URL::parse(address);
    LUMIDOR_FUZZ_CHECK(url.has_value(), address);
    const auto fields = platform::net::parseQuery(url->query().value_or(""));
    // One field, "v": an id never adds a field or a fragment of its own.
    LUMIDOR_FUZZ_CHECK(fields.size() == 1 && fields[0].first == "v" && !url->fragment(), address);
    if (isUtf8(ids[i])) LUMIDOR_FUZZ_CHECK(fields[0].second == ids[i], address);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  lumidor::KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.YOUTUBE_WATCH_ADDRESS", "https://video.example"}}, true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t choice = input.byte();
  const std::string_view rest = input.rest();
  switch (choice) {
    case 'h': page(rest); break;
    case 'v': videoAnswer(rest); break;
    default: break;
  }
  return 0;
}
