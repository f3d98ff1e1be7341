// libFuzzer target for candidate intake's text operations on arbitrary bytes, valid UTF-8
// or not: trimming by White_Space and the lower-case mapping of the dedupe key.
//
// The input is copied into an exactly-sized heap buffer, so ASan sees any read past it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/unicode/unicode.hpp"

#include "valid_utf8.hpp"

namespace {

using trovek::unicode::append_lower_case;
using trovek::unicode::trim_white_space;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "unicode_fuzzer: %s (input of %zu bytes:", what, text.size());
  for (unsigned char c : text.substr(0, 64)) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

// The UTF-8 forms of the White_Space characters, written out here so the check does not
// lean on the decoder it checks.
constexpr std::string_view kWhiteSpace[] = {
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",         "\x20",         "\xC2\x85",
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

size_t white_space_prefix(std::string_view text) {
  for (auto ws : kWhiteSpace) {
    if (text.starts_with(ws)) return ws.size();
  }
  return 0;
}

size_t white_space_suffix(std::string_view text) {
  // A lead byte is never a continuation byte, so a trailing match is a whole character.
  for (auto ws : kWhiteSpace) {
    if (text.ends_with(ws)) return ws.size();
  }
  return 0;
}

std::string lower(std::string_view text) {
  std::string out;
  append_lower_case(text, out);
  return out;
}

void check_trim(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // A view into the input, never a copy.
  if (trimmed.size() > text.size() ||
      (!trimmed.empty() &&
       (trimmed.data() < text.data() || trimmed.data() + trimmed.size() > text.data() + text.size()))) {
    fail("trim did not return a subview of its input", text);
  }
  if (trim_white_space(trimmed) != trimmed) fail("trim is not idempotent", text);
  if (!trimmed.empty() && (white_space_prefix(trimmed) || white_space_suffix(trimmed))) {
    fail("trim left white space at an end", text);
  }
  // What was cut off is white space and nothing else.
  const size_t head = trimmed.empty() ? text.size() : static_cast<size_t>(trimmed.data() - text.data());
  std::string_view cut = text.substr(0, head);
  while (!cut.empty()) {
    const size_t ws = white_space_prefix(cut);
    if (ws == 0) fail("trim removed a leading character that is not white space", text);
    cut.remove_prefix(ws);
  }
  if (!trimmed.empty()) {
    std::string_view tail = text.substr(head + trimmed.size());
    while (!tail.empty()) {
      const size_t ws = white_space_prefix(tail);
      if (ws == 0) fail("trim removed a trailing character that is not white space", text);
      tail.remove_prefix(ws);
    }
  }
}

void check_lower(std::string_view text) {
  // Appends, and leaves what was in the string before alone.
  std::string out = "prefix\xCE\xA3";
  append_lower_case(text, out);
  if (!std::string_view(out).starts_with("prefix\xCE\xA3")) fail("lower-casing changed the text before it", text);
  const std::string lowered = out.substr(8);
  if (lowered != lower(text)) fail("lower-casing depends on what the string held before", text);
  // No mapping grows a character by more than three times its bytes (U+0130: 2 -> 3).
  if (lowered.size() > 3 * text.size()) fail("lower-casing grew the text implausibly", text);

  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string expected(text);
    for (char& c : expected) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    if (lowered != expected) fail("ASCII text is not lower-cased byte by byte", text);
  }
  if (valid_utf8(text)) {
    if (!valid_utf8(lowered)) fail("lower-casing valid UTF-8 gave invalid UTF-8", text);
    // The lower-case of a lower-case letter is itself, and no capital sigma is left for the
    // final-sigma rule to see a second time.
    if (lower(lowered) != lowered) fail("lower-casing is not idempotent on valid UTF-8", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size]);
  if (size) std::memcpy(copy.get(), data, size);
  const std::string_view text(copy.get(), size);
  check_trim(text);
  check_lower(text);
  // The key of a candidate is the lower-case of its trimmed text.
  check_lower(trim_white_space(text));
  return 0;
}
