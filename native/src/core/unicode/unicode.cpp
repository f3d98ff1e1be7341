#include "core/unicode/unicode.hpp"

#include <cstdint>
#include <cstring>

#include "core/unicode/tables.hpp"
#include "core/unicode/utf8.hpp"

namespace trovek::unicode {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::uint64_t load_word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint32_t load_half_word(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

bool is_ascii_white_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Sets the case bit of 'A'..'Z' without a branch.
unsigned char ascii_lower(unsigned char byte) {
  return static_cast<unsigned char>(byte | (unsigned(byte - 'A') < 26u) << 5);
}

// Lower-cases 8 (or 4) ASCII bytes at once: marks the bytes in 'A'..'Z' in their high bit
// and turns each mark into the 0x20 case bit. No carry crosses bytes since every byte is < 0x80.
template <typename Word>
Word ascii_lower_word(Word word) {
  constexpr Word kOnes = Word(0x0101010101010101ull);
  constexpr Word kHigh = Word(0x8080808080808080ull);
  const Word at_least_a = word + kOnes * (0x80 - 'A');
  const Word above_z = word + kOnes * (0x80 - 'Z' - 1);
  return word | Word(((at_least_a & ~above_z) & kHigh) >> 2);
}

// Short texts are read as two overlapping words rather than byte by byte.
bool is_ascii(const unsigned char* in, std::size_t size) {
  if (size >= 8) {
    std::uint64_t bits = load_word(in + size - 8);
    for (std::size_t i = 0; i + 8 <= size; i += 8) bits |= load_word(in + i);
    return (bits & kHighBits) == 0;
  }
  if (size >= 4) return ((load_half_word(in) | load_half_word(in + size - 4)) & 0x80808080u) == 0;
  unsigned bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits |= in[i];
  return bits < 0x80;
}

std::size_t ascii_prefix_length(const unsigned char* in, std::size_t size) {
  std::size_t i = 0;
  while (i + 8 <= size && (load_word(in + i) & kHighBits) == 0) i += 8;
  while (i < size && in[i] < 0x80) ++i;
  return i;
}

// Lower-cases ASCII bytes, also in place (in == out). Overlapping words lower some bytes
// twice, which is harmless: each output byte depends only on its own input byte, and
// lower-casing a lower-cased byte changes nothing.
unsigned char* append_ascii_lower(const unsigned char* in, std::size_t size, unsigned char* out) {
  const auto store = [](unsigned char* to, auto word) { std::memcpy(to, &word, sizeof word); };
  if (size >= 8) {
    // The last word is read before anything is stored: in place, reading it after the
    // store of a word it overlaps would wait for that store.
    const std::uint64_t last = ascii_lower_word(load_word(in + size - 8));
    for (std::size_t i = 0; i + 8 <= size; i += 8) store(out + i, ascii_lower_word(load_word(in + i)));
    store(out + size - 8, last);
  } else if (size >= 4) {
    const std::uint32_t first = ascii_lower_word(load_half_word(in));
    const std::uint32_t last = ascii_lower_word(load_half_word(in + size - 4));
    store(out, first);
    store(out + size - 4, last);
  } else {
    for (std::size_t i = 0; i < size; ++i) out[i] = ascii_lower(in[i]);
  }
  return out + size;
}

// How a character takes part in the Final_Sigma context. The run of case-ignorable
// characters next to the sigma is taken whole, without backing up, so a character that is
// both cased and case-ignorable (U+0345, modifier letters like U+02B0) counts as ignorable:
// "\u0345\u03A3" has no cased letter before the sigma.
enum class SigmaContext { cased, ignorable, other };

SigmaContext sigma_context(char32_t code_point) {
  if (tables::is_case_ignorable(code_point)) return SigmaContext::ignorable;
  if (tables::is_cased(code_point)) return SigmaContext::cased;
  return SigmaContext::other;
}

// True when the case-ignorable characters right before `end` follow a cased character.
bool is_preceded_by_cased(const unsigned char* begin, const unsigned char* end) {
  while (end > begin) {
    char32_t code_point;
    const std::size_t length = utf8::decode_before(begin, end, code_point);
    if (length == 0) return false;  // an invalid byte is no letter
    switch (sigma_context(code_point)) {
      case SigmaContext::cased:
        return true;
      case SigmaContext::other:
        return false;
      case SigmaContext::ignorable:
        end -= length;
        break;
    }
  }
  return false;
}

// True when the case-ignorable characters right after `begin` precede a cased character.
bool is_followed_by_cased(const unsigned char* begin, const unsigned char* end) {
  while (begin < end) {
    char32_t code_point;
    const std::size_t length = utf8::decode(begin, std::size_t(end - begin), code_point);
    if (length == 0) return false;
    switch (sigma_context(code_point)) {
      case SigmaContext::cased:
        return true;
      case SigmaContext::other:
        return false;
      case SigmaContext::ignorable:
        begin += length;
        break;
    }
  }
  return false;
}

// Writes the lower case of the valid sequence [at, at + length) holding `code_point`; the
// whole text [begin, end) is the Final_Sigma context.
unsigned char* append_lower_code_point(const unsigned char* begin, const unsigned char* end, const unsigned char* at,
                                       std::size_t length, char32_t code_point, unsigned char* out) {
  if (code_point == tables::kCapitalSigma && is_preceded_by_cased(begin, at) &&
      !is_followed_by_cased(at + length, end)) {
    return utf8::encode(tables::kFinalSigma, out);
  }
  const unsigned char entry = tables::lower_entry(code_point);
  if (entry == 0) {  // maps to itself: copy the bytes as they are
    std::memcpy(out, at, length);
    return out + length;
  }
  if (entry == tables::kLowerMulti) {
    const tables::MultiLowerMapping* mapping = tables::find_multi_lower(code_point);
    for (std::size_t i = 0; i < mapping->length; ++i) out = utf8::encode(mapping->lower[i], out);
    return out;
  }
  return utf8::encode(static_cast<char32_t>(static_cast<std::int32_t>(code_point) + tables::kLowerDeltas[entry]), out);
}

// Lower-cases [from, end) of a text that holds non-ASCII bytes.
unsigned char* append_lower_general(const unsigned char* begin, const unsigned char* from, const unsigned char* end,
                                    unsigned char* out) {
  const unsigned char* in = from;
  while (in < end) {
    if (*in < 0x80) {
      if (end - in >= 8 && (load_word(in) & kHighBits) == 0) {
        const std::uint64_t lower = ascii_lower_word(load_word(in));
        std::memcpy(out, &lower, sizeof lower);
        in += 8;
        out += 8;
      } else {
        *out++ = ascii_lower(*in++);
      }
      continue;
    }
    char32_t code_point;
    const std::size_t length = utf8::decode(in, std::size_t(end - in), code_point);
    if (length == 0) {  // not UTF-8: keep the byte
      *out++ = *in++;
      continue;
    }
    out = append_lower_code_point(begin, end, in, length, code_point, out);
    in += length;
  }
  return out;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const unsigned char* const bytes = bytes_of(text);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    char32_t code_point;
    if (bytes[begin] < 0x80) {
      if (!is_ascii_white_space(bytes[begin])) break;
      ++begin;
      continue;
    }
    const std::size_t length = utf8::decode(bytes + begin, end - begin, code_point);
    if (length == 0 || !tables::is_white_space(code_point)) break;
    begin += length;
  }
  while (end > begin) {
    char32_t code_point;
    if (bytes[end - 1] < 0x80) {
      if (!is_ascii_white_space(bytes[end - 1])) break;
      --end;
      continue;
    }
    const std::size_t length = utf8::decode_before(bytes + begin, bytes + end, code_point);
    if (length == 0 || !tables::is_white_space(code_point)) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

void append_lower_case(std::string_view text, std::string& out) {
  const unsigned char* const in = bytes_of(text);
  const std::size_t size = text.size();
  const std::size_t start = out.size();
  if (is_ascii(in, size)) {
    out.append(text);
    unsigned char* const copy = reinterpret_cast<unsigned char*>(out.data() + start);
    append_ascii_lower(copy, size, copy);
    return;
  }
  const std::size_t ascii = ascii_prefix_length(in, size);
  // No character's lower case is longer than 1.5 times its UTF-8 form (the generator
  // checks this), so this bound holds for any text.
  out.resize(start + size + size / 2);
  unsigned char* const first = reinterpret_cast<unsigned char*>(out.data() + start);
  unsigned char* last = append_ascii_lower(in, ascii, first);
  last = append_lower_general(in, in + ascii, in + size, last);
  out.resize(start + std::size_t(last - first));
}

}  // namespace trovek::unicode
