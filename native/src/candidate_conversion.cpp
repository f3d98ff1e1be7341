#include "candidate_conversion.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_packer.hpp"
#include "core/utf16_to_utf8.hpp"
#include "napi/check.hpp"
#include "napi/handle_scope.hpp"
#include "napi/values.hpp"
#include "script_functions.hpp"

namespace trovek {

namespace {

// A property key, created once per batch: the host looks a reused key up much faster.
struct PropertyKey {
  std::string name;
  napi_value value = nullptr;
};

Result<PropertyKey> make_key(napi_env env, std::string name) {
  napi_value value;
  TROVEK_TRY(napi::check(napi_create_string_utf8(env, name.data(), name.size(), &value),
                         [&] { return "Failed to create property key with `" + name + "`"; }));
  return PropertyKey{std::move(name), value};
}

ModuleError on_field(ModuleError error, const PropertyKey& key) {
  error.message += " on CandidateInput." + key.name;
  return error;
}

// Appends a field's value, already read, to `out`; false when it is absent (undefined;
// null is present).
template <class String>
Result<bool> field_from_value(napi_env env, napi_value value, const PropertyKey& key, String& out) {
  Result<bool> present = napi::append_string_from_value(env, value, out);
  if (!present.ok()) return on_field(std::move(present).error(), key);
  return present;
}

// Reads the field's property and appends its string to `out`, as field_from_value().
template <class String>
Result<bool> read_string_field(napi_env env, napi_value object, const PropertyKey& key, String& out) {
  napi_value value;
  Status got = napi::check(napi_get_property(env, object, key.value, &value),
                           [&] { return "Failed to get property with field `" + key.name + "`"; });
  if (!got.ok()) return on_field(std::move(got).error(), key);
  return field_from_value(env, value, key, out);
}

struct CandidateKeys {
  PropertyKey text;
  PropertyKey source;
};

ModuleError missing_text() { return ModuleError{kStatusInvalidArg, "Missing field `text`"}; }

// Appends one element to the batch: `text` first, then `source`.
Status append_candidate(napi_env env, napi_value object, const CandidateKeys& keys, CandidateBatch& batch,
                        std::string& source) {
  TROVEK_ASSIGN(bool has_text, read_string_field(env, object, keys.text, batch.text_buffer()));
  if (!has_text) return missing_text();
  source.clear();
  TROVEK_ASSIGN(bool has_source, read_string_field(env, object, keys.source, source));
  batch.end_candidate(has_source ? std::optional<std::string_view>(source) : std::nullopt);
  return {};
}

// Appends element `index` of the array. A hole, undefined or null has no fields at all:
// the host's property read fails on it with a bare TypeError, which becomes an error
// with a code and the element's index.
Status append_element(napi_env env, napi_value element, uint32_t index, const CandidateKeys& keys,
                      CandidateBatch& batch, std::string& source) {
  Status appended = append_candidate(env, element, keys, batch, source);
  if (appended.ok()) return appended;
  napi_valuetype type;
  if (napi_typeof(env, element, &type) != napi_ok || (type != napi_undefined && type != napi_null)) return appended;
  bool pending = false;
  napi_value ignored;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) napi_get_and_clear_last_exception(env, &ignored);
  return ModuleError{kStatusInvalidArg, "Expected a candidate object with index `" + std::to_string(index) +
                                            "`, got `" + std::string(napi::type_name(type)) + "`"};
}

// The per-element path: a few host calls per candidate.
Status append_each(napi_env env, napi_value array, uint32_t length, const CandidateKeys& keys, CandidateBatch& batch) {
  std::string source;
  // The handles of a few elements die with their scope, so a huge batch does not pile
  // them up (a scope per element would cost two more host calls each).
  constexpr uint32_t kElementsPerScope = 64;
  for (uint32_t first = 0; first < length; first += kElementsPerScope) {
    napi::HandleScope scope(env);
    const uint32_t end = std::min(length, first + kElementsPerScope);
    for (uint32_t i = first; i < end; ++i) {
      napi_value element;
      TROVEK_TRY(napi::check(napi_get_element(env, array, i, &element),
                             [&] { return "Failed to get element with index `" + std::to_string(i) + "`"; }));
      TROVEK_TRY(append_element(env, element, i, keys, batch, source));
    }
  }
  return {};
}

ModuleError bad_pack() { return ModuleError{kStatusGenericFailure, "Failed to read the packed batch"}; }

// A Uint32Array of `count` lengths for the packer to fill, and where its numbers live.
struct Lengths {
  napi_value array = nullptr;
  const uint32_t* data = nullptr;
};

Result<Lengths> make_lengths(napi_env env, uint32_t count) {
  void* data = nullptr;
  napi_value buffer;
  Lengths lengths;
  TROVEK_TRY(napi::check(napi_create_arraybuffer(env, size_t{count} * sizeof(uint32_t), &data, &buffer),
                         "Failed to pack the batch"));
  TROVEK_TRY(napi::check(napi_create_typedarray(env, napi_uint32_array, count, buffer, 0, &lengths.array),
                         "Failed to pack the batch"));
  lengths.data = static_cast<const uint32_t*>(data);
  return lengths;
}

// Splits one pack by its lengths. The host writes most packs' UTF-8 in one go, which the
// lengths then cut; but a lone surrogate at the end of one text must never pair with the
// start of the next, so a pack where that happens is converted text by text.
class Unpacker {
 public:
  // `elements`: the array's length, from which the batch's text is guessed.
  Unpacker(const CandidateKeys& keys, const Lengths& text_lengths, const Lengths& source_lengths, uint32_t elements)
      : keys_(keys), text_lengths_(text_lengths.data), source_lengths_(source_lengths.data), elements_(elements) {}

  Status unpack(napi_env env, const PackedChunk& chunk, CandidateBatch& batch) {
    if (chunk.count == 0) return {};
    TROVEK_TRY(napi::read_utf16(env, chunk.sources, sources_));
    source_at_ = 0;
    has_previous_ = false;
    TROVEK_ASSIGN(const bool whole, read_texts_whole(env, chunk));
    const uint64_t base = batch.text_bytes();
    std::u16string_view texts;
    if (whole) {
      reserve_text(batch, utf8_size_, chunk.count);
      batch.text_buffer().append(utf8_.get(), utf8_size_);
    } else {
      TROVEK_TRY(napi::read_utf16(env, chunk.texts, texts_));
      texts = texts_;
      reserve_utf8(texts.size());
      reserve_text(batch, texts.size() * 3, chunk.count);  // up to 3 bytes a unit
    }
    size_t text_at = 0;
    for (uint32_t k = 0; k < chunk.count; ++k) {
      const uint32_t text_length = text_lengths_[k];
      uint64_t end;
      if (text_length == kPackedAside) {
        // It follows the packed texts, so only the last element may have it.
        if (whole && k + 1 != chunk.count) return bad_pack();
        TROVEK_ASSIGN(bool has_text, field_from_value(env, chunk.text_aside, keys_.text, batch.text_buffer()));
        if (!has_text) return bad_pack();
        end = batch.text_bytes();
      } else if (whole) {
        end = base + text_ends_[k];
      } else {
        if (text_length > texts.size() - text_at) return bad_pack();
        char* written = write_utf8_from_utf16(texts.substr(text_at, text_length), utf8_.get());
        batch.text_buffer().append(utf8_.get(), static_cast<size_t>(written - utf8_.get()));
        text_at += text_length;
        end = batch.text_bytes();
      }
      TROVEK_ASSIGN(std::optional<std::string_view> source, next_source(env, chunk, k));
      batch.end_candidate_at(end, source);
    }
    if ((!whole && text_at != texts.size()) || source_at_ != sources_.size()) return bad_pack();
    return {};
  }

 private:
  // Room for `more` bytes of the next `count` elements' texts. The whole batch's is guessed
  // at the average so far times the array's length, an eighth over so that a list of even
  // texts fits in one buffer, and at most a bounded multiple of what is written (a sparse
  // array may claim billions of elements): reserving maps pages without touching them.
  void reserve_text(CandidateBatch& batch, size_t more, uint32_t count) const {
    constexpr uint64_t kMostGuessedPerWritten = 1024;
    const uint64_t written = batch.text_bytes() + more;
    if (written <= batch.text_buffer().capacity()) return;
    const uint64_t converted = batch.size() + count;
    const uint64_t guess = written / converted * elements_ / 8 * 9;
    batch.reserve_text(more, static_cast<size_t>(std::min(guess, written * kMostGuessedPerWritten)));
  }

  void reserve_utf8(size_t units) {
    // Up to 3 bytes per unit (a pair of two gives 4), and the NUL the host writes.
    if (utf8_capacity_ < units * 3 + 1) {
      utf8_capacity_ = units * 3 + 1;
      utf8_ = std::make_unique_for_overwrite<char[]>(utf8_capacity_);
    }
  }

  // The pack's UTF-8 into utf8_ and each packed text's end in it into text_ends_; false
  // when a surrogate pair forms across two texts, which then go one by one.
  Result<bool> read_texts_whole(napi_env env, const PackedChunk& chunk) {
    size_t units = 0;
    TROVEK_TRY(
        napi::check(napi_get_value_string_utf16(env, chunk.texts, nullptr, 0, &units), "Failed to read a string"));
    reserve_utf8(units);
    TROVEK_TRY(napi::check(napi_get_value_string_utf8(env, chunk.texts, utf8_.get(), utf8_capacity_, &utf8_size_),
                           "Failed to read a string"));
    text_ends_.resize(chunk.count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8_.get());
    // As many bytes as units: all ASCII, and the lengths are the ends.
    const bool ascii = utf8_size_ == units;
    size_t at = 0;
    for (uint32_t k = 0; k < chunk.count; ++k) {
      const uint32_t length = text_lengths_[k];
      if (length == kPackedAside) continue;
      if (ascii) {
        if (length > utf8_size_ - at) return bad_pack();
        at += length;
      } else {
        // A sequence of 4 bytes is two units, any other one unit (a lone surrogate
        // reads as U+FFFD, 3 bytes).
        for (size_t left = length; left > 0;) {
          if (at >= utf8_size_) return bad_pack();
          const unsigned lead = bytes[at];
          const size_t sequence = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
          const size_t sequence_units = sequence == 4 ? 2 : 1;
          if (sequence_units > left) return false;
          left -= sequence_units;
          at += sequence;
        }
      }
      text_ends_[k] = at;
    }
    if (at != utf8_size_) return bad_pack();
    return true;
  }

  // Element k's source, valid until the next call.
  Result<std::optional<std::string_view>> next_source(napi_env env, const PackedChunk& chunk, uint32_t k) {
    const std::u16string_view sources(sources_);
    const uint32_t source_length = source_lengths_[k];
    if (source_length == kPackedSourceAbsent) return std::optional<std::string_view>();
    if (source_length == kPackedSourceSame) {
      if (!has_previous_) return bad_pack();
      return std::optional<std::string_view>(previous_);
    }
    if (source_length == kPackedAside) {
      aside_.clear();
      TROVEK_ASSIGN(bool has_source, field_from_value(env, chunk.source_aside, keys_.source, aside_));
      if (!has_source) return bad_pack();
      return std::optional<std::string_view>(aside_);
    }
    if (source_length > sources.size() - source_at_) return bad_pack();
    previous_.clear();
    append_utf8_from_utf16(sources.substr(source_at_, source_length), previous_);
    source_at_ += source_length;
    has_previous_ = true;
    return std::optional<std::string_view>(previous_);
  }

  const CandidateKeys& keys_;
  const uint32_t* text_lengths_;
  const uint32_t* source_lengths_;
  uint32_t elements_;
  std::u16string texts_;
  std::u16string sources_;
  size_t source_at_ = 0;
  bool has_previous_ = false;
  std::unique_ptr<char[]> utf8_;
  size_t utf8_capacity_ = 0;
  size_t utf8_size_ = 0;
  std::vector<uint64_t> text_ends_;
  std::string previous_;
  std::string aside_;
};

// The error of an element whose field the packer found no string: built from the value it
// read, as the per-element path builds it, without reading the property again.
ModuleError field_error(napi_env env, napi_value value, const PropertyKey& key, bool required) {
  std::string ignored;
  Result<bool> present = field_from_value(env, value, key, ignored);
  if (!present.ok()) return std::move(present).error();
  return present.value() || !required ? bad_pack() : missing_text();
}

// The packed path: the packer walks the array in chunks; elements it leaves (no object)
// take the per-element conversion, then it goes on after them.
Status append_packed(napi_env env, napi_value packer, napi_value array, uint32_t length, const CandidateKeys& keys,
                     CandidateBatch& batch) {
  // Small chunks keep the packs in the host's young heap (a large pack costs fresh pages to
  // flatten) and the length arrays small, whatever length a sparse array claims.
  constexpr uint32_t kChunk = 1u << 12;
  const uint32_t capacity = std::min(length, kChunk);
  TROVEK_ASSIGN(Lengths text_lengths, make_lengths(env, capacity));
  TROVEK_ASSIGN(Lengths source_lengths, make_lengths(env, capacity));
  Unpacker unpacker(keys, text_lengths, source_lengths, length);
  std::string source;
  uint32_t i = 0;
  while (i < length) {
    napi::HandleScope scope(env);
    const uint32_t end = i + std::min(length - i, capacity);
    TROVEK_ASSIGN(PackedChunk chunk, pack_chunk(env, packer, array, i, end, text_lengths.array, source_lengths.array));
    // A field that is no string fails the whole batch: what was packed before it is moot.
    if (chunk.stop == PackStop::kTextNotString) return field_error(env, chunk.value, keys.text, true);
    if (chunk.stop == PackStop::kSourceNotString) return field_error(env, chunk.value, keys.source, false);
    TROVEK_TRY(unpacker.unpack(env, chunk, batch));
    i += chunk.count;
    if (chunk.stop == PackStop::kNotAnObject) {
      TROVEK_TRY(append_element(env, chunk.value, i, keys, batch, source));
      ++i;
    } else if (chunk.count == 0) {
      return bad_pack();  // no progress: a packer that misbehaves must not loop forever
    }
  }
  return {};
}

}  // namespace

Result<CandidateBatch> candidates_from_value(napi_env env, napi_value array) {
  uint32_t length = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, array, &length), "Failed to get Array length"));
  TROVEK_ASSIGN(PropertyKey text_key, make_key(env, "text"));
  TROVEK_ASSIGN(PropertyKey source_key, make_key(env, "source"));
  const CandidateKeys keys{std::move(text_key), std::move(source_key)};
  CandidateBatch batch;
  // A sparse array may claim billions of elements; reserve no more than real arrays hold.
  batch.reserve(std::min<uint32_t>(length, 1u << 20));
  napi_value packer = length == 0 ? nullptr : script_function(env, ScriptFunction::kBatchPacker);
  if (packer != nullptr) {
    TROVEK_TRY(append_packed(env, packer, array, length, keys, batch));
  } else {
    TROVEK_TRY(append_each(env, array, length, keys, batch));
  }
  return batch;
}

}  // namespace trovek
