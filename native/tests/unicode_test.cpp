/*
 * Checks white-space trimming and lower-casing of UTF-8 text, malformed bytes included. Expected
 * results come from a small encoder here, from literal bytes, from the generated tables, or from
 * the toLowerCase of node. Lower-casing appends to a string, so a helper gives it an empty one for
 * each check, and failures show hex because many of the bytes do not print. The last group runs a
 * script once, parses its lines into maps and compares code point by code point. Without node
 * those tests are skipped, and mismatches explained by unlike Unicode versions are printed instead
 * of failed.
 */
#include "core/unicode/unicode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode/tables.hpp"

namespace {

#include "unicode_assigned.generated.inc"

using trovek::unicode::append_lower_case;
using trovek::unicode::trim_white_space;

// The test's own encoder, so expectations do not depend on the code under test.
std::string utf8(std::u32string_view code_points) {
  // The size of each code point picks one to four bytes: the lead byte takes the top bits and each
  // further byte takes six. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9. Nothing is
  // checked, so a surrogate would come out as three invalid bytes; the loops over all code points
  // skip surrogates first.
  std::string out;
  for (const char32_t c : code_points) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      // U+10428 has the groups 0, 0x10, 0x10 and 0x28 and becomes F0 90 90 A8.
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string lower(std::string_view text) {
  std::string out;
  append_lower_case(text, out);
  return out;
}

std::string ascii_lower_bytes(std::string text) {
  for (char& c : text) {
    // Bytes from 0x80 up fall outside this range whether char is signed or not, so they stay as
    // they are. That makes the helper a valid expectation for malformed text too.
    if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
  }
  return text;
}

std::string hex_bytes(std::string_view text) {
  std::string out;
  // Two digits, the space and the terminating zero fill the buffer exactly.
  char buffer[4];
  for (const char c : text) {
    // Without the cast a signed char would be widened with its sign, and the byte C3 would print
    // as FFFFFFC3.
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// ---- trimming ----------------------------------------------------------------------------

constexpr char32_t kWhiteSpaceCodePoints[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
                                              0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                              0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

TEST(TrimWhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsAndKeepsItInside) {
  for (const char32_t space : kWhiteSpaceCodePoints) {
    const std::string ws = utf8(std::u32string(1, space));
    SCOPED_TRACE("U+" + hex_bytes(ws));
    // A space between two letters must survive, so trimming has to stop at the first character
    // that is not white space from either end.
    EXPECT_EQ(trim_white_space(ws + "a" + ws + "b" + ws), "a" + ws + "b");
    // The kept letter is two bytes long and ends in a continuation byte, so the scan from the end
    // has to recognise a whole character and not a single byte.
    EXPECT_EQ(trim_white_space(ws + ws + "\xCE\xA3" + ws + ws), "\xCE\xA3");
    EXPECT_EQ(trim_white_space(ws), "");
    EXPECT_EQ(trim_white_space(ws + ws), "");
  }
}

TEST(TrimWhiteSpace, KeepsCharactersThatAreNotWhiteSpace) {
  // Zero-width space, byte order mark, Mongolian vowel separator and word joiner look blank
  // but are not White_Space.
  for (const char32_t c : {char32_t(0x200B), char32_t(0xFEFF), char32_t(0x180E), char32_t(0x2060)}) {
    const std::string text = utf8(std::u32string(1, c)) + "x" + utf8(std::u32string(1, c));
    EXPECT_EQ(trim_white_space(text), text) << hex_bytes(text);
  }
}

TEST(TrimWhiteSpace, TreatsInvalidBytesAsText) {
  // Some literals are split because a hex escape takes every hex digit that follows, so "\x85a"
  // would be read as one escape. Where an invalid byte stands next to real white space, the side
  // matters: x C2 C2 85 loses the NEL at its end and keeps the lone C2, while E2 E2 80 80 x keeps
  // everything, because the first byte already stops the scan from the front.
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"  plain  ", "plain"},
      {"\x85"
       "a\x85",
       "\x85"
       "a\x85"},                       // NEL's second byte alone
      {"\xA0 x \xA0", "\xA0 x \xA0"},  // NBSP's second byte alone
      {"  \xFF  ", "\xFF"},
      {" a\xE2\x80", "a\xE2\x80"},  // U+2000 cut short
      {"\xE2\x80 a", "\xE2\x80 a"},
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // overlong space
      {"\xE0\x80\xA0x\xE0\x80\xA0", "\xE0\x80\xA0x\xE0\x80\xA0"},
      {"\xF0\x80\x80\xA0x\xF0\x80\x80\xA0", "\xF0\x80\x80\xA0x\xF0\x80\x80\xA0"},
      {"x\xC2\xC2\x85", "x\xC2"},                  // invalid byte, then a real NEL
      {"\xE2\xE2\x80\x80x", "\xE2\xE2\x80\x80x"},  // the real U+2000 sits behind an invalid byte
      {"\xE2\x80\x80\xE2\x80\x80", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << hex_bytes(c.text);
  }
}

TEST(TrimWhiteSpace, ReturnsAViewIntoTheText) {
  const std::string text = "\xE3\x80\x80 word \xE3\x80\x80";
  const std::string_view trimmed = trim_white_space(text);
  // The ideographic space takes three bytes and the plain space one, so the word starts at offset
  // 4. Comparing pointers shows that the result refers to the caller's bytes, which must therefore
  // outlive it.
  EXPECT_EQ(trimmed.data(), text.data() + 4);
  EXPECT_EQ(trimmed.size(), 4u);
}

// The ASCII fast path hard-codes TAB..CR and SPACE; hold it against the generated table.
TEST(TrimWhiteSpace, AsciiFastPathAgreesWithTheTable) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const std::string text(1, char(c));
    // A text of one character is trimmed to nothing exactly when that character is white space, so
    // emptiness can be compared with the table's answer.
    EXPECT_EQ(trim_white_space(text).empty(), trovek::unicode::tables::is_white_space(c)) << unsigned(c);
  }
}

// ---- lower-casing ------------------------------------------------------------------------

struct LowerCase {
  std::string_view name;
  // The text and its expectation own their bytes, because many are built by utf8(), whose
  // temporary result would leave a view dangling. The name is a view since it refers to a literal.
  std::string text;
  std::string lower;
};

void expect_lower_cases(const std::vector<LowerCase>& cases) {
  for (const LowerCase& c : cases) {
    // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
    EXPECT_EQ(hex_bytes(lower(c.text)), hex_bytes(c.lower)) << c.name;
  }
}

TEST(LowerCase, Ascii) {
  // The characters @ and [ sit just outside A-Z, and ` and { just outside a-z, so a range check
  // that is off by one shows up here. The control bytes need an explicit length because the
  // literal starts with a zero byte.
  expect_lower_cases({
      {"empty", "", ""},
      {"short", "aBc", "abc"},
      {"edges of A-Z", "@AZ[`az{", "@az[`az{"},
      {"longer than a word", "HelloWorld_FooBar-123.JS", "helloworld_foobar-123.js"},
      {"all upper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
      {"control bytes", std::string("\0\x01\x1F\x7F", 4), std::string("\0\x01\x1F\x7F", 4)},
  });
}

// Every ASCII byte, alone and inside word-sized runs, against the generated table.
TEST(LowerCase, AsciiFastPathAgreesWithTheTable) {
  using namespace trovek::unicode::tables;
  for (char32_t c = 0; c < 0x80; ++c) {
    // The table entry of a character selects a delta to add to it. The delta is converted to
    // char32_t first, so a negative one wraps round to the right sum. For A the result has to be
    // 0x41 + 0x20 = 0x61.
    const char32_t expected = c + char32_t(kLowerDeltas[lower_entry(c)]);
    EXPECT_EQ(lower(std::string(1, char(c))), std::string(1, char(expected))) << unsigned(c);
    // Nineteen bytes make two words of eight and three left over, so both the whole words and the
    // remainder are covered.
    EXPECT_EQ(lower(std::string(19, char(c))), std::string(19, char(expected))) << unsigned(c);
    // The same byte after a non-ASCII character takes the general path.
    EXPECT_EQ(lower("\xC3\xA9" + std::string(19, char(c))), "\xC3\xA9" + std::string(19, char(expected)))
        << unsigned(c);
  }
}

// The ASCII check and lower-caser read short texts as overlapping words: try every length
// up to a few words, with one capital E-acute at every position.
TEST(LowerCase, EveryLengthAndPositionOfANonAsciiCharacter) {
  // The 26 letters alternate in case and reach three words of eight bytes and two more.
  const std::string letters = "AbCdEfGhIjKlMnOpQrStUvWxYz";
  for (std::size_t length = 0; length <= letters.size(); ++length) {
    const std::string ascii = letters.substr(0, length);
    // The pure ASCII text is checked before a character is inserted, so a failure here points at
    // the ASCII path alone.
    ASSERT_EQ(lower(ascii), ascii_lower_bytes(ascii)) << length;
    // The position runs up to and including the length, which puts the character before the first
    // letter, between each pair and after the last. Over all lengths that makes 378 texts.
    for (std::size_t at = 0; at <= length; ++at) {
      const std::string text = ascii.substr(0, at) + "\xC3\x89" + ascii.substr(at);
      const std::string expected =
          ascii_lower_bytes(ascii.substr(0, at)) + "\xC3\xA9" + ascii_lower_bytes(ascii.substr(at));
      ASSERT_EQ(lower(text), expected) << length << " " << at;
    }
  }
}

TEST(LowerCase, FullMappings) {
  // Lower-casing can change the number of bytes in either direction. U+0130 grows from two bytes
  // to three (69 CC 87), U+023A from two to three, and U+2126 shrinks from three to two, so an
  // input offset says nothing about the offset in the output.
  expect_lower_cases({
      {"capital I with dot above becomes two code points", utf8(U"\u0130"), utf8(U"i\u0307")},
      {"... inside a word", utf8(U"\u0130STANBUL"), utf8(U"i\u0307stanbul")},
      {"sharp s stays", utf8(U"stra\u00DFe"), utf8(U"stra\u00DFe")},
      {"SS stays two letters", "STRASSE", "strasse"},
      {"capital sharp s", utf8(U"\u1E9E"), utf8(U"\u00DF")},
      {"ohm sign shrinks to 2 bytes", utf8(U"\u2126"), utf8(U"\u03C9")},
      {"A with stroke grows to 3 bytes", utf8(U"\u023A\u023A\u023A"), utf8(U"\u2C65\u2C65\u2C65")},
      {"titlecase digraph", utf8(U"\u01C5\u01C4"), utf8(U"\u01C6\u01C6")},
      {"Cyrillic", utf8(U"\u041C\u041E\u0421\u041A\u0412\u0410"), utf8(U"\u043C\u043E\u0441\u043A\u0432\u0430")},
      {"fullwidth", utf8(U"\uFF21\uFF3A"), utf8(U"\uFF41\uFF5A")},
      {"Deseret (4 bytes)", utf8(U"\U00010400x"), utf8(U"\U00010428x")},
      {"Adlam, the last cased block", utf8(U"\U0001E900\U0001E921"), utf8(U"\U0001E922\U0001E943")},
      {"already lower", utf8(U"\u03B1\u00E9\U00010428"), utf8(U"\u03B1\u00E9\U00010428")},
      {"uncased", utf8(U"\u4E2D\u6587 \U0001F600"), utf8(U"\u4E2D\u6587 \U0001F600")},
  });
}

TEST(LowerCase, OutputGrowsToOneAndAHalfTimes) {
  // The input has 2002 bytes and the result 3003, so room for only the size of the input would not
  // be enough.
  std::u32string text(1001, U'\u023A');  // 2 bytes each, lower case 3 bytes each
  std::u32string expected(1001, U'\u2C65');
  EXPECT_EQ(lower(utf8(text)), utf8(expected));
}

TEST(LowerCase, FinalSigma) {
  // A capital sigma becomes the final form U+03C2 when a cased letter stands before it and none
  // after it, and case-ignorable characters are skipped in both directions. In Α Σ Σ the first
  // sigma is followed by a cased letter, the second sigma, and becomes U+03C3; the second has a
  // letter before it and nothing after it, so it becomes U+03C2.
  expect_lower_cases({
      {"end of a word", utf8(U"\u039F\u0394\u039F\u03A3"), utf8(U"\u03BF\u03B4\u03BF\u03C2")},
      {"small sigma stays", utf8(U"\u03BF\u03B4\u03BF\u03C3"), utf8(U"\u03BF\u03B4\u03BF\u03C3")},
      {"alone: no cased letter before", utf8(U"\u03A3"), utf8(U"\u03C3")},
      {"start of a word", utf8(U"\u03A3\u0391"), utf8(U"\u03C3\u03B1")},
      {"middle of a word", utf8(U"\u0391\u03A3\u0391"), utf8(U"\u03B1\u03C3\u03B1")},
      {"two words", utf8(U"\u039F\u03A3 \u039F\u03A3"), utf8(U"\u03BF\u03C2 \u03BF\u03C2")},
      {"after a Latin letter", utf8(U"A\u03A3"), utf8(U"a\u03C2")},
      {"before a digit", utf8(U"\u0391\u03A31"), utf8(U"\u03B1\u03C21")},
      {"after a digit", utf8(U"1\u03A3"), utf8(U"1\u03C3")},
      {"combining acute after", utf8(U"\u0391\u03A3\u0301"), utf8(U"\u03B1\u03C2\u0301")},
      {"combining acute, then a letter", utf8(U"\u0391\u03A3\u0301\u0391"), utf8(U"\u03B1\u03C3\u0301\u03B1")},
      {"combining acute before", utf8(U"\u0391\u0301\u03A3"), utf8(U"\u03B1\u0301\u03C2")},
      {"only a combining mark before", utf8(U"\u0301\u03A3"), utf8(U"\u0301\u03C3")},
      {"soft hyphen before", utf8(U"\u0391\u00AD\u03A3"), utf8(U"\u03B1\u00AD\u03C2")},
      {"apostrophe, then a letter", utf8(U"\u0391\u03A3'\u0391"), utf8(U"\u03B1\u03C3'\u03B1")},
      {"apostrophe before", utf8(U"\u0391'\u03A3"), utf8(U"\u03B1'\u03C2")},
      {"full stop is case-ignorable", utf8(U"\u0391.\u03A3"), utf8(U"\u03B1.\u03C2")},
      {"space breaks the word", utf8(U"\u0391 \u03A3"), utf8(U"\u03B1 \u03C3")},
      {"sigmas in a row", utf8(U"\u0391\u03A3\u03A3"), utf8(U"\u03B1\u03C3\u03C2")},
      // U+0345 and modifier letters are both cased and case-ignorable; next to a sigma
      // they belong to the case-ignorable run.
      {"only ypogegrammeni before", utf8(U"\u0345\u03A3"), utf8(U"\u0345\u03C3")},
      {"ypogegrammeni after", utf8(U"\u0391\u03A3\u0345"), utf8(U"\u03B1\u03C2\u0345")},
      {"modifier letter after", utf8(U"\u0391\u03A3\u02B0"), utf8(U"\u03B1\u03C2\u02B0")},
      {"ypogegrammeni, then a letter", utf8(U"\u0391\u03A3\u0345\u0391"), utf8(U"\u03B1\u03C3\u0345\u03B1")},
  });
}

TEST(LowerCase, InvalidBytesPassThrough) {
  // Malformed bytes must be copied and not decoded: C1 81 carries the bits of 0x41 and E0 8E A3
  // those of U+03A3, yet neither is a character. An invalid byte also ends the context of a sigma.
  // After a letter and a stray 80 the sigma is not final, while a sigma between a letter and FF
  // is.
  expect_lower_cases({
      {"lone byte", "\xFF", "\xFF"},
      {"between letters",
       "A\xFF"
       "B",
       "a\xFF"
       "b"},
      {"truncated at the end", "A\xC3", "a\xC3"},
      {"lead without continuation", "\xC3(A", "\xC3(a"},
      {"surrogate", "\xED\xA0\x80Z", "\xED\xA0\x80z"},
      {"overlong A", "\xC1\x81", "\xC1\x81"},
      {"overlong A in 3 bytes", "\xE0\x81\x81", "\xE0\x81\x81"},
      {"overlong A in 4 bytes", "\xF0\x80\x81\x81", "\xF0\x80\x81\x81"},
      {"overlong capital sigma", "\xCE\x91\xE0\x8E\xA3", "\xCE\xB1\xE0\x8E\xA3"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"truncated capital I with dot", "\xC4", "\xC4"},
      {"stray continuation before a capital", "\x80\xC3\x89", "\x80\xC3\xA9"},
      {"sigma, then an invalid byte: final", "\xCE\x91\xCE\xA3\xFF", "\xCE\xB1\xCF\x82\xFF"},
      {"invalid byte, then sigma: not after a letter", "\xFF\xCE\xA3", "\xFF\xCF\x83"},
      {"invalid byte between letter and sigma", "\xCE\x91\x80\xCE\xA3", "\xCE\xB1\x80\xCF\x83"},
      {"sigma cut short", "\xCE\x91\xCE", "\xCE\xB1\xCE"},
  });
}

TEST(LowerCase, AppendsToWhatIsThere) {
  std::string out = "key:";
  // Neither call may clear or rewrite what the string already holds, and the second has to
  // continue where the first ended, although the first wrote more bytes than it read.
  append_lower_case(utf8(U"\u0130A"), out);
  append_lower_case("B", out);
  EXPECT_EQ(out, "key:" + utf8(U"i\u0307a") + "b");
}

// Every proper prefix of a multi-byte character is invalid and must come out unchanged,
// whatever follows it. Each distinct prefix is tried once: with the first code point that
// starts with it (the bytes after the prefix all 0x80).
TEST(LowerCase, TruncatedSequencesPassThrough) {
  std::string text, out, expected;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // The encoder would turn a surrogate into bytes that are invalid as a whole, so its prefixes
    // are not those of a character.
    if (is_surrogate(c)) continue;
    const std::string whole = utf8(std::u32string(1, c));
    for (std::size_t length = 1; length < whole.size(); ++length) {
      // Each byte cut off carries six bits of the code point, and the prefix is tried only when
      // all of those bits are zero. U+2000 is E2 80 80: with one byte kept, twelve bits are cut
      // and are zero, so E2 is tried, and with two bytes kept E2 80 is tried. U+2001 has a low bit
      // set and is skipped for both, since it has the same prefixes.
      const unsigned cut_bits = 6 * unsigned(whole.size() - length);
      if ((c & ((char32_t(1) << cut_bits) - 1)) != 0) continue;
      const std::string_view prefix(whole.data(), length);
      // The capital after the prefix must still be lower-cased, which shows that the incomplete
      // character does not swallow the byte behind it.
      text.assign(prefix).append("A");
      expected.assign(prefix).append("a");
      out.clear();
      append_lower_case(text, out);
      ASSERT_EQ(out, expected) << hex_bytes(prefix);
      // Between two spaces the same prefix has to stay whole while both spaces go, even when it is
      // the start of a white-space character such as E2 80.
      text.assign(" ").append(prefix).append(" ");
      ASSERT_EQ(trim_white_space(text), prefix) << hex_bytes(prefix);
    }
  }
}

// Two-byte texts that are not one valid character are two opaque-or-ASCII bytes.
TEST(LowerCase, EveryInvalidTwoByteTextPassesThrough) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // Leads C0 and C1 could only form overlong characters, so valid two-byte characters start at
      // C2. The second byte must have the form 10xxxxxx, that is 80 to BF.
      const bool valid_pair = first >= 0xC2 && first <= 0xDF && (second & 0xC0) == 0x80;
      if (valid_pair) continue;
      // The braces select the constructor that takes a list of characters. With parentheses the
      // first value would be a count.
      const std::string text{char(first), char(second)};
      // An ASCII byte beside an invalid one is still lower-cased: FF 41 becomes FF 61.
      ASSERT_EQ(lower(text), ascii_lower_bytes(text)) << hex_bytes(text);
    }
  }
}

// Arbitrary three-byte texts: trimming stays inside the text and lower-casing is idempotent.
TEST(LowerCase, ArbitraryBytesAreHandledSafely) {
  // Bytes at the edges of the UTF-8 classes: ASCII, continuation ranges, lead bytes.
  constexpr unsigned char kLastBytes[] = {0x00, 0x20, 0x41, 0x7F, 0x80, 0x85, 0x8F, 0x90, 0x9F, 0xA0, 0xA3,
                                          0xBF, 0xC0, 0xC2, 0xCE, 0xDF, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xFF};
  std::string text(3, '\0'), once, twice;
  // The first byte is never ASCII. With 256 second bytes and 22 last bytes that makes 720896
  // texts.
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (const unsigned char c : kLastBytes) {
        text[0] = char(a);
        text[1] = char(b);
        text[2] = char(c);
        const std::string_view trimmed = trim_white_space(text);
        // Even an empty result has to point into the text, so that callers can compute offsets
        // from it.
        ASSERT_TRUE(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + 3);
        once.clear();
        append_lower_case(text, once);
        twice.clear();
        append_lower_case(once, twice);
        // The second pass reads the output of the first, so a mapping that yields a character with
        // a further lower case would show here. For example, C3 89 41 becomes C3 A9 61 and then
        // stays.
        ASSERT_EQ(twice, once) << hex_bytes(text);
      }
    }
  }
}

// ---- the host's lower case as an oracle --------------------------------------------------

bool assigned_here(char32_t c) {
  // The ranges must be sorted and must not overlap. The search finds the first range that starts
  // after c, so only the one before it can hold c. With ranges 10-20 and 30-40, 25 finds the
  // second range, and the first ends too early, so the answer is false. The test against the
  // beginning guards after[-1] when c lies below every range.
  const auto* after = std::upper_bound(std::begin(kAssigned), std::end(kAssigned), c,
                                       [](char32_t x, const AssignedRange& r) { return x < r.first; });
  return after != std::begin(kAssigned) && c <= after[-1].last;
}

// What lower_oracle.js printed: the host's String.prototype.toLowerCase.
struct HostLowerCase {
  std::string unicode_version;
  std::vector<AssignedRange> assigned;
  // A code point without an entry is its own lower case; the comparison below fills that in.
  std::map<char32_t, std::u32string> lower;
  // A code point without an entry is neither cased nor ignorable, and the comparison reads it as
  // an empty string.
  std::map<char32_t, std::string> context;  // "cased" or "ignorable"
  std::vector<std::pair<std::u32string, std::u32string>> words;

  bool is_assigned(char32_t c) const {
    // The same search as in assigned_here, so the script has to print its ranges in ascending
    // order.
    const auto after = std::upper_bound(assigned.begin(), assigned.end(), c,
                                        [](char32_t x, const AssignedRange& r) { return x < r.first; });
    return after != assigned.begin() && c <= after[-1].last;
  }
};

// Reads hexadecimal numbers up to a "|" or the end of the line. The bar is consumed, so a second
// call on the same stream continues behind it: "391 3A3 | 3B1 3C2" gives two numbers and then two
// more. A token that is not a number makes stoul throw.
std::u32string parse_code_points(std::istream& in) {
  std::u32string out;
  std::string token;
  while (in >> token && token != "|") out += char32_t(std::stoul(token, nullptr, 16));
  return out;
}

// Runs the oracle script; empty when node is not available.
std::optional<HostLowerCase> run_host_oracle(std::string& error) {
  if (std::system("node --version >/dev/null 2>&1") != 0) {
    error = "node is not on PATH";
    return std::nullopt;
  }
  // The script is looked up beside this source file through the path the compiler saw, so the
  // source tree must still be there when the test runs.
  const std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "lower_oracle.js";
  // The quotes keep a path with spaces in one argument of the shell command.
  FILE* pipe = popen(("node \"" + script.string() + "\"").c_str(), "r");
  if (pipe == nullptr) {
    error = "cannot start node";
    return std::nullopt;
  }
  std::string output;
  char buffer[65536];
  // The pipe is read to its end before it is closed, so the script can write everything and its
  // exit status speaks for the whole output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) {
    error = "lower_oracle.js failed";
    return std::nullopt;
  }
  HostLowerCase host;
  std::istringstream lines(output);
  // The first word of a line decides how the rest is parsed, and a line of another kind is passed
  // over.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "unicode") {
      fields >> host.unicode_version;
    } else if (kind == "assigned") {
      const std::u32string range = parse_code_points(fields);
      // at() throws when a line has fewer than two numbers, where plain indexing would read past
      // the end.
      host.assigned.push_back({range.at(0), range.at(1)});
    } else if (kind == "lower") {
      const std::u32string mapping = parse_code_points(fields);
      // The first number is the character and the rest is its lower case: "130 69 307" maps U+0130
      // to two code points.
      host.lower[mapping.at(0)] = mapping.substr(1);
    } else if (kind == "context") {
      std::string cp, context;
      fields >> cp >> context;
      host.context[char32_t(std::stoul(cp, nullptr, 16))] = context;
    } else if (kind == "word") {
      std::u32string word = parse_code_points(fields);
      std::u32string word_lower = parse_code_points(fields);
      host.words.emplace_back(std::move(word), std::move(word_lower));
    }
  }
  // Without this check an empty list of words would leave the word test nothing to compare, and it
  // would pass.
  if (host.assigned.empty() || host.lower.empty() || host.words.empty()) {
    error = "lower_oracle.js printed no data";
    return std::nullopt;
  }
  return host;
}

// The script runs once, before the first test of the suite, and its parsed output is shared by the
// tests, which only read it. A failed run leaves host_ empty and the reason in error_.
class HostLowerCaseOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { host_ = run_host_oracle(error_); }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can use host_ without
    // checking it.
    if (!host_) GTEST_SKIP() << "no lower-case oracle: " << error_;
  }

  // Characters whose properties changed between Unicode 15.0 (the tables) and later
  // versions a host may have.
  static constexpr char32_t kChangedSince15[] = {
      0x0295,   // Ll became Lo in 16.0: no longer cased
      0x1171E,  // Mn became Mc in 16.0: no longer case-ignorable
  };

  // A character only one of the two Unicode versions knows, or whose properties changed,
  // may differ; it is listed instead of compared.
  static bool comparable(char32_t c) {
    if (std::find(std::begin(kChangedSince15), std::end(kChangedSince15), c) != std::end(kChangedSince15)) {
      return false;
    }
    // A mismatch counts as a failure only when both Unicode versions know the character.
    return assigned_here(c) && host_->is_assigned(c);
  }

  // Neither side gives an unassigned code point a mapping or a case property.
  static bool may_differ(char32_t c) { return !is_surrogate(c) && (assigned_here(c) || host_->is_assigned(c)); }

  static void report_version_differences(std::string_view what, const std::vector<char32_t>& differences) {
    if (differences.empty()) return;
    std::string list;
    char buffer[16];
    // The code points must be in ascending order, which the callers ensure by walking upwards.
    // Neighbours are joined into a range: 41, 42, 43 and 50 are listed as U+0041..U+0043 U+0050.
    for (std::size_t i = 0; i < differences.size();) {
      std::size_t last = i;
      while (last + 1 < differences.size() && differences[last + 1] == differences[last] + 1) ++last;
      std::snprintf(buffer, sizeof buffer, " U+%04X", unsigned(differences[i]));
      list += buffer;
      if (last > i) {
        // The longest piece, "..U+10FFFF", has ten characters and fits the buffer with its
        // terminating zero.
        std::snprintf(buffer, sizeof buffer, "..U+%04X", unsigned(differences[last]));
        list += buffer;
      }
      i = last + 1;
    }
    // The note goes to standard output and leaves the test result as it is.
    std::printf(
        "[ note     ] %s: %zu code points differ between Unicode %s (tables) and %s (node), "
        "each new or changed in one of them:%s\n",
        std::string(what).c_str(), differences.size(), trovek::unicode::tables::kUnicodeVersion,
        host_->unicode_version.c_str(), list.c_str());
  }

  static inline std::optional<HostLowerCase> host_;
  static inline std::string error_;
};

TEST_F(HostLowerCaseOracle, TablesAndTestDataShareOneUnicodeVersion) {
  // assigned_here speaks for the tables, so a list of another version would sort mismatches
  // wrongly into failures and notes. The STREQ form compares the characters and not the pointers.
  EXPECT_STREQ(trovek::unicode::tables::kUnicodeVersion, kAssignedUnicodeVersion);
}

TEST_F(HostLowerCaseOracle, EveryCodePointLowerCasesLikeTheHost) {
  std::vector<char32_t> version_differences;
  int failures = 0;
  // The loop ends after twenty failures, since a broken table could otherwise report thousands of
  // code points.
  for (char32_t c = 0; c <= 0x10FFFF && failures < 20; ++c) {
    if (!may_differ(c)) continue;
    const auto found = host_->lower.find(c);
    const std::string expected = utf8(found == host_->lower.end() ? std::u32string(1, c) : found->second);
    const std::string actual = lower(utf8(std::u32string(1, c)));
    if (actual == expected) continue;
    // Only a mismatch gets this far, so a character known to one version alone is not listed when
    // both sides agree on it.
    if (!comparable(c)) {
      version_differences.push_back(c);
      continue;
    }
    ADD_FAILURE() << "U+" << std::hex << unsigned(c) << ": " << hex_bytes(actual) << "instead of "
                  << hex_bytes(expected);
    ++failures;
  }
  report_version_differences("lower case", version_differences);
}

// The host's verdict on each code point as the context of a capital sigma decides whether our
// Cased and Case_Ignorable tables agree with its own.
TEST_F(HostLowerCaseOracle, EveryCodePointTakesPartInFinalSigmaLikeTheHost) {
  const std::string final_sigma = utf8(U"\u03C2");
  const std::string small_sigma = utf8(U"\u03C3");
  std::vector<char32_t> version_differences;
  int failures = 0;
  for (char32_t c = 0; c <= 0x10FFFF && failures < 20; ++c) {
    if (!may_differ(c)) continue;
    const std::string cp = utf8(std::u32string(1, c));
    // As in lower_oracle.js: after "Α" + c, a sigma is final when c is cased or
    // case-ignorable; before c, it is not final when c is cased.
    const std::string after = lower(utf8(U"\u0391") + cp + utf8(U"\u03A3"));
    // The code point stands after the sigma here, so a sigma that is not final shows that it
    // counted as a cased letter.
    const std::string before = lower(utf8(U"\u0391\u03A3") + cp);
    // The alpha in front supplies the cased letter. A case-ignorable code point is skipped and the
    // alpha is found behind it, a cased one serves by itself, and a digit or a space breaks the
    // word and leaves U+03C3.
    const bool cased_or_ignorable = after.ends_with(final_sigma);
    // The lower-case alpha fills bytes 0 and 1, so the sigma is found in bytes 2 and 3.
    const bool cased = before.substr(2, 2) == small_sigma;
    // A character with both properties, such as U+0345, is skipped after the sigma and leaves it
    // final, so it comes out as "ignorable".
    const std::string actual = cased ? "cased" : cased_or_ignorable ? "ignorable" : "";
    const auto found = host_->context.find(c);
    const std::string expected = found == host_->context.end() ? "" : found->second;
    if (actual == expected) continue;
    if (!comparable(c)) {
      version_differences.push_back(c);
      continue;
    }
    ADD_FAILURE() << "U+" << std::hex << unsigned(c) << ": \"" << actual << "\" instead of \"" << expected << "\"";
    ++failures;
  }
  report_version_differences("final-sigma context", version_differences);
}

TEST_F(HostLowerCaseOracle, SigmaWordsLowerCaseLikeTheHost) {
  for (const auto& [word, word_lower] : host_->words) {
    // Both sides are encoded by the test's own encoder, so only the lower-casing itself can make
    // them differ.
    EXPECT_EQ(hex_bytes(lower(utf8(word))), hex_bytes(utf8(word_lower))) << hex_bytes(utf8(word));
  }
}

}  // namespace
