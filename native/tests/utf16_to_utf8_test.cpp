#include "core/utf16_to_utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using trovek::append_utf8_from_utf16;

struct Case {
  const char* name;
  std::u16string_view text;
  std::string_view utf8;
};

// What the host gives for napi_get_value_string_utf8 on the same string (the add-on test
// holds the two paths against each other on the host itself).
const Case kCases[] = {
    {"empty", u"", ""},
    {"ascii", u"abc", "abc"},
    {"nul inside", std::u16string_view(u"a\0b", 3), std::string_view("a\0b", 3)},
    {"two bytes at both ends of the range", u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
    {"three bytes at both ends of the range", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
    {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"the highest pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"lone high at the end", u"a\xD800", "a\xEF\xBF\xBD"},
    {"lone low at the start",
     u"\xDC00"
     u"b",
     "\xEF\xBF\xBD"
     "b"},
    {"low then high do not pair", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"high, high, low: the second pairs", u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"a replacement character stays", u"\uFFFD", "\xEF\xBF\xBD"},
};

TEST(Utf16ToUtf8, Cases) {
  for (const Case& c : kCases) {
    std::string out = "prefix";
    append_utf8_from_utf16(c.text, out);
    EXPECT_EQ(out, "prefix" + std::string(c.utf8)) << c.name;
  }
}

// ASCII goes several units at a time: a unit that is not ASCII (even one whose low byte
// is) must end the run wherever it falls, and the run must resume after it.
TEST(Utf16ToUtf8, NonAsciiAnywhereInAsciiRuns) {
  const struct {
    std::u16string_view unit;
    std::string_view utf8;
  } kOthers[] = {{u"\u00E9", "\xC3\xA9"}, {u"\u0141", "\xC5\x81"}, {u"\U0001F600", "\xF0\x9F\x98\x80"}};
  const std::u16string ascii = u"abcdefghijklm";
  const std::string ascii8 = "abcdefghijklm";
  for (const auto& other : kOthers) {
    for (size_t at = 0; at <= ascii.size(); ++at) {
      const std::u16string text = ascii.substr(0, at) + std::u16string(other.unit) + ascii.substr(at);
      std::string out;
      append_utf8_from_utf16(text, out);
      EXPECT_EQ(out, ascii8.substr(0, at) + std::string(other.utf8) + ascii8.substr(at)) << "at " << at;
    }
  }
}

// Pieces converted one by one never pair a surrogate across their boundary.
TEST(Utf16ToUtf8, PiecesConvertAlone) {
  std::string out;
  append_utf8_from_utf16(u"x\xD83D", out);
  append_utf8_from_utf16(u"\xDE00y", out);
  EXPECT_EQ(out, "x\xEF\xBF\xBD\xEF\xBF\xBDy");
}

}  // namespace
