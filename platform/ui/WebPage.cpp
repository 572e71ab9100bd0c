/*
 * Turns HTML text into a flat WebPage in one forward pass, without building a tree. parse
 * alternates between a run of text up to the next '<' and the tag that follows it. Each run has
 * its entities decoded and goes to the title, to the label of the open link or button, or to the
 * page text, whichever is current at that moment. Tags switch that destination, end a line or
 * complete a control. What carries over from one tag to the next lives in parse's local variables;
 * the helpers keep nothing between calls.
 */
#include "platform/ui/WebPage.h"

#include <cctype>
#include <cstdint>
#include <map>

#include <unicode/utf8.h>

namespace platform::ui {

namespace {

// Works byte by byte and keeps the length, so a position found in the lowered copy is also valid
// in the original; parse relies on this. The cast is needed because std::tolower is undefined for
// negative values, which bytes above 0x7F become where char is signed.
std::string lowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void appendUtf8(std::string& out, std::uint32_t code) {
  // U8_APPEND_UNSAFE checks nothing, so zero, surrogates and values past the last code point
  // become U+FFFD first.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(code));
  out.append(bytes, static_cast<std::size_t>(length));
}

// Text with its entities decoded; an unknown or unterminated one stays as written.
std::string decoded(const std::string& text) {
  static const std::map<std::string, std::uint32_t> named = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}, {"middot", 0xB7}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
    // At most nine characters may stand between '&' and ';'. That leaves a numeric reference no
    // more than eight decimal or seven hex digits, so std::stoul below cannot overflow.
    // "&#x1F600;" has end - i = 8 and passes.
    if (end == std::string::npos || end - i > 10) {
      out += text[i];
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    std::uint32_t code = 0;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
        code = static_cast<std::uint32_t>(std::min(std::stoul(digits, nullptr, hex ? 16 : 10), 0x110000UL));
        // Zero means "not recognised" further down, so "&#0;" gets its replacement character here
        // instead of staying as written.
        if (code == 0) code = 0xFFFD;
      }
    } else if (auto it = named.find(lowered(name)); it != named.end()) {
      code = it->second;
    }
    if (code == 0) {
      // Copies the '&' alone and resumes at the next character, so a reference inside the rejected
      // stretch is still found: "&x&lt;" becomes "&x<".
      out += text[i];
      continue;
    }
    appendUtf8(out, code);
    // The loop's own increment then steps past the ';'.
    i = end;
  }
  return out;
}

// One tag as readTag leaves it: tag and attribute names in lower case, attribute values decoded
// but otherwise as written.
struct Tag {
  std::string name;
  bool closing = false;
  std::map<std::string, std::string> attributes;
};

// Takes what stands between '<' and '>'. A declaration such as "!DOCTYPE html" yields an empty
// name, since '!' is no name character, and parse then acts on none of its cases.
Tag readTag(const std::string& inside) {
  Tag tag;
  std::size_t i = 0;
  if (i < inside.size() && inside[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':'; };
  std::size_t start = i;
  while (i < inside.size() && isNameChar(inside[i])) ++i;
  tag.name = lowered(inside.substr(start, i - start));
  while (i < inside.size()) {
    while (i < inside.size() && (std::isspace(static_cast<unsigned char>(inside[i])) || inside[i] == '/')) ++i;
    start = i;
    while (i < inside.size() && !std::isspace(static_cast<unsigned char>(inside[i])) && inside[i] != '=' &&
           inside[i] != '/')
      ++i;
    const std::string name = lowered(inside.substr(start, i - start));
    if (name.empty()) {
      // The name is empty here at the end or at a stray '='; without this step the loop would
      // stand still on the '='.
      if (i < inside.size()) ++i;
      continue;
    }
    std::string value;
    if (i < inside.size() && inside[i] == '=') {
      ++i;
      if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
        const char quote = inside[i++];
        const std::size_t end = inside.find(quote, i);
        // A quote that is not closed takes the rest of the tag as its value.
        value = inside.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? inside.size() : end + 1;
      } else {
        // An unquoted value runs to the next white space, so the slashes of href=/a/b stay in it.
        start = i;
        while (i < inside.size() && !std::isspace(static_cast<unsigned char>(inside[i]))) ++i;
        value = inside.substr(start, i - start);
      }
    }
    // emplace keeps the first value when an attribute is repeated. One without '=' is stored with
    // an empty value.
    tag.attributes.emplace(name, decoded(value));
  }
  return tag;
}

// "closeRegistration" of "javascript:closeRegistration(1)"; nullopt when no call is named.
std::optional<std::string> calledFunction(std::string script) {
  std::size_t i = script.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return std::nullopt;
  script = script.substr(i);
  if (lowered(script.substr(0, 11)) == "javascript:") script = script.substr(11);
  std::size_t end = 0;
  while (end < script.size() &&
         (std::isalnum(static_cast<unsigned char>(script[end])) || script[end] == '_' || script[end] == '$' ||
          script[end] == '.'))
    ++end;
  // The name must be followed by '(', with blanks allowed between. "go (1)" gives "go"; "return
  // go()" gives nullopt, because the name ends at "return" and the next character is 'g'.
  if (end == 0 || end >= script.size() || script.find_first_not_of(" ", end) == std::string::npos ||
      script[script.find_first_not_of(" ", end)] != '(')
    return std::nullopt;
  std::string name = script.substr(0, end);
  // "window.closeRegistration()" names the page's own function.
  if (name.rfind("window.", 0) == 0) name = name.substr(7);
  return name;
}

// Tells which tags break the line in the page's text. The comparison is exact, so the name must
// already be in lower case, as readTag makes it.
bool isBlock(const std::string& name) {
  static const char* blocks[] = {"p", "div", "br", "li", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "ul", "ol",
                                 "table", "section", "header", "footer", "article", "hr", "form", "body"};
  for (const char* block : blocks) {
    if (name == block) return true;
  }
  return false;
}

// Adds text with runs of white space as one blank, none at a line's start.
void addText(std::string& out, const std::string& text) {
  for (const char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c));
    if (space) {
      // Looks at what out already ends with, so blanks also collapse across calls: adding "a " and
      // then " b" gives "a b".
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else {
      out += c;
    }
  }
}

// Calling it again on a finished line adds nothing, so "</p><p>" makes one break and the text
// never starts with an empty line.
void endLine(std::string& out) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.back() != '\n') out += '\n';
}

std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

}  // namespace

WebPage WebPage::parse(const std::string& html) {
  WebPage page;
  std::string title;
  bool inTitle = false;
  std::optional<WebPageControl> control;
  std::string controlLabel;
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t open = html.find('<', i);
    // Decoding follows the cut at '<', so "&lt;b&gt;" ends up as the visible text "<b>" and is not
    // read as a tag.
    const std::string run = decoded(html.substr(i, open == std::string::npos ? std::string::npos : open - i));
    if (inTitle) {
      addText(title, run);
    } else if (control) {
      addText(controlLabel, run);
    } else {
      addText(page.text, run);
    }
    if (open == std::string::npos) break;
    if (html.compare(open, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", open + 4);
      // An unterminated comment swallows the rest of the page.
      i = end == std::string::npos ? html.size() : end + 3;
      continue;
    }
    const std::size_t close = html.find('>', open);
    if (close == std::string::npos) break;
    const Tag tag = readTag(html.substr(open + 1, close - open - 1));
    i = close + 1;
    if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
      // Their contents are not text: skip to the closing tag.
      const std::size_t end = lowered(html).find("</" + tag.name, i);
      if (end == std::string::npos) break;
      i = html.find('>', end);
      i = i == std::string::npos ? html.size() : i + 1;
      continue;
    }
    if (tag.name == "title") {
      inTitle = !tag.closing;
      continue;
    }
    if ((tag.name == "a" || tag.name == "button") && !tag.closing) {
      WebPageControl made;
      if (auto it = tag.attributes.find("onclick"); it != tag.attributes.end()) made.function = calledFunction(it->second);
      if (auto it = tag.attributes.find("href"); it != tag.attributes.end()) {
        // calledFunction also accepts a script without the prefix, so an address like "go(1)"
        // would count as a call; asking for "javascript:" keeps it an href. A function from
        // onclick takes precedence over either kind of href.
        if (auto called = calledFunction(it->second); called && lowered(it->second).find("javascript:") != std::string::npos) {
          made.function = made.function ? made.function : called;
        } else if (!made.function) {
          made.href = it->second;
        }
      }
      control = made;
      controlLabel.clear();
      continue;
    }
    if ((tag.name == "a" || tag.name == "button") && tag.closing && control) {
      control->label = trimmed(controlLabel);
      // A control needs both a label and something to do. A named anchor without href or onclick
      // falls back to ordinary text.
      if (!control->label.empty() && (control->function || control->href)) {
        page.controls.push_back(*control);
      } else {
        addText(page.text, control->label);
      }
      control.reset();
      continue;
    }
    // Opening and closing tags both end the line, which is how a lone "<br>" and an unclosed "<p>"
    // still separate text.
    if (isBlock(tag.name)) endLine(page.text);
  }
  title = trimmed(title);
  if (!title.empty()) page.title = title;
  page.text = trimmed(page.text);
  return page;
}

}  // namespace platform::ui
