// The alignment bound (search/bounds/alignment_bound.hpp) of 64 haystacks at once on 512-bit
// registers: byte lane k holds haystack k, so each row's cell at a position is one vector
// operation for all 64, and the row's left gaps are one running maximum along the positions
// in place of the engine's doubling scan. The haystacks' bytes are turned into one vector
// per position by a 64 x 64 byte transpose. (The masked forms of some intrinsics, with every
// lane wanted, as in avx512_byte_lanes.hpp.) Included by src/isa/avx512.cpp inside the
// namespace of its copies; no include guard on purpose.

// The bytes at positions [64 w, 64 w + 64) of each haystack, one vector per position (lane k:
// haystack k; zero past a haystack's end and in the lanes from `count` on).
inline void transpose_window(const uint8_t* const* haystacks, const uint8_t* lengths, size_t count, size_t w,
                             __m512i* columns) {
  __m512i rows[64];
  for (size_t k = 0; k < 64; ++k) {
    const size_t left = k < count && lengths[k] > 64 * w ? lengths[k] - 64 * w : 0;
    const __mmask64 wanted = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    rows[k] = left == 0 ? _mm512_setzero_si512() : _mm512_maskz_loadu_epi8(wanted, haystacks[k] + 64 * w);
  }
  // 16 x 16 transposes inside each 128-bit lane, 16 rows at a time: lane l of out[g][j] holds
  // position 16 l + j of rows 16 g .. 16 g + 15.
  __m512i out[4][16];
  for (size_t g = 0; g < 4; ++g) {
    const __m512i* r = rows + 16 * g;
    __m512i a[16], b[16], c[16];
    for (size_t i = 0; i < 8; ++i) {  // a[i]: rows 2i, 2i + 1 at positions 0..7; a[i + 8] at 8..15
      a[i] = _mm512_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
      a[i + 8] = _mm512_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    for (size_t h = 0; h < 2; ++h) {  // b[i + 4 q]: rows 4i..4i + 3 at positions 4q..4q + 3
      for (size_t i = 0; i < 4; ++i) {
        b[i + 8 * h] = _mm512_unpacklo_epi16(a[2 * i + 8 * h], a[2 * i + 1 + 8 * h]);
        b[i + 8 * h + 4] = _mm512_unpackhi_epi16(a[2 * i + 8 * h], a[2 * i + 1 + 8 * h]);
      }
    }
    for (size_t q = 0; q < 4; ++q) {  // c[i + 2 s]: rows 8i..8i + 7 at positions 2s, 2s + 1
      for (size_t i = 0; i < 2; ++i) {
        c[i + 4 * q] = _mm512_maskz_unpacklo_epi32(0xFFFF, b[2 * i + 4 * q], b[2 * i + 1 + 4 * q]);
        c[i + 4 * q + 2] = _mm512_maskz_unpackhi_epi32(0xFFFF, b[2 * i + 4 * q], b[2 * i + 1 + 4 * q]);
      }
    }
    for (size_t s = 0; s < 8; ++s) {
      out[g][2 * s] = _mm512_maskz_unpacklo_epi64(0xFF, c[2 * s], c[2 * s + 1]);
      out[g][2 * s + 1] = _mm512_maskz_unpackhi_epi64(0xFF, c[2 * s], c[2 * s + 1]);
    }
  }
  // Then the 128-bit lanes: lane g of position 16 l + j from lane l of out[g][j].
  for (size_t j = 0; j < 16; ++j) {
    const __m512i t0 = _mm512_maskz_shuffle_i64x2(0xFF, out[0][j], out[1][j], 0x44);
    const __m512i t1 = _mm512_maskz_shuffle_i64x2(0xFF, out[0][j], out[1][j], 0xEE);
    const __m512i t2 = _mm512_maskz_shuffle_i64x2(0xFF, out[2][j], out[3][j], 0x44);
    const __m512i t3 = _mm512_maskz_shuffle_i64x2(0xFF, out[2][j], out[3][j], 0xEE);
    columns[j] = _mm512_maskz_shuffle_i64x2(0xFF, t0, t2, 0x88);
    columns[16 + j] = _mm512_maskz_shuffle_i64x2(0xFF, t0, t2, 0xDD);
    columns[32 + j] = _mm512_maskz_shuffle_i64x2(0xFF, t1, t3, 0x88);
    columns[48 + j] = _mm512_maskz_shuffle_i64x2(0xFF, t1, t3, 0xDD);
  }
}

inline __m512i splat8(uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
inline __mmask64 in_range_mask(__m512i bytes, uint8_t first, uint8_t count) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, splat8(first)), splat8(static_cast<uint8_t>(count - 1)));
}

// For a needle of N bytes: the rows' state then stays in registers.
template <size_t N>
void bound_lanes_of(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                    size_t count, kernels::BoundLaneVerdicts* out) {
  constexpr size_t kRows = N + 1;
  constexpr size_t n = N;
  alignas(64) uint8_t own_lengths[64] = {};
  size_t longest = 0;
  for (size_t k = 0; k < count; ++k) {
    own_lengths[k] = lengths[k];
    longest = lengths[k] > longest ? lengths[k] : longest;
  }
  const size_t positions = (longest + 15) / 16 * 16;
  const __m512i length = _mm512_load_si512(own_lengths);
  const __m512i scored = _mm512_and_si512(_mm512_add_epi8(length, splat8(15)), splat8(0xF0));
  __m512i folded[kRows];
  for (size_t r = 1; r <= n; ++r) folded[r] = splat8(t.folded[r - 1]);
  const __m512i match_same_case = splat8(t.match_same_case), mismatch = splat8(t.mismatch);
  const __m512i extend = splat8(t.extend), open_extra = splat8(t.open_extra), first_byte = splat8(t.first_byte);
  const __m512i camel_case = splat8(t.camel_case), after_delimiter = splat8(t.after_delimiter);
  const __m512i zero = _mm512_setzero_si512();
  // Per row: B at the position before and the gap arriving at this one; and the lanes that
  // read needle[0..r) in order.
  __m512i left[kRows], gap[kRows];
  __mmask64 read[kRows];
  for (size_t r = 0; r <= n; ++r) left[r] = gap[r] = zero, read[r] = 0;
  read[0] = ~__mmask64{0};
  __m512i best = zero;
  __mmask64 lower_before = 0, delimiter_before = 0;
  __mmask64 opened = 0;  // the lanes whose needle's first byte came before this position
  __m512i columns[64];
  for (size_t p = 0; p < positions; ++p) {
    if (p % 64 == 0) transpose_window(haystacks, lengths, count, p / 64, columns);
    const __m512i bytes = columns[p % 64];
    const __mmask64 upper = in_range_mask(bytes, 'A', 26);
    const __mmask64 lower = in_range_mask(bytes, 'a', 26);
    const __mmask64 word = upper | lower | in_range_mask(bytes, '0', 10) | _mm512_movepi8_mask(bytes);
    __m512i bonus = _mm512_maskz_mov_epi8(upper & lower_before, camel_case);
    bonus = _mm512_mask_mov_epi8(bonus, word & delimiter_before, after_delimiter);
    // A tail may open here while the needle's first byte has not been seen.
    if (p % 16 == 0) bonus = _mm512_mask_max_epu8(bonus, ~opened, bonus, first_byte);
    const __m512i gain = _mm512_adds_epu8(match_same_case, bonus);
    const __m512i folded_bytes = _mm512_mask_add_epi8(bytes, upper, bytes, splat8(0x20));
    const __m512i position = splat8(static_cast<uint8_t>(p));
    const __mmask64 inside = _mm512_cmpgt_epu8_mask(length, position);
    __m512i up = zero;
    __mmask64 up_matched = 0;
    __m512i diagonal_in = zero;   // row r - 1 at the position before
    __mmask64 read_below = read[0];  // row r - 1's lanes before this position
    for (size_t r = 1; r <= n; ++r) {
      const __mmask64 m = _mm512_cmpeq_epi8_mask(folded_bytes, folded[r]);
      __m512i diagonal = _mm512_subs_epu8(diagonal_in, mismatch);
      diagonal = _mm512_mask_adds_epu8(diagonal, m, diagonal_in, gain);
      __m512i vertical = _mm512_subs_epu8(up, extend);
      vertical = _mm512_mask_subs_epu8(vertical, up_matched, vertical, open_extra);
      const __m512i own = _mm512_max_epu8(diagonal, vertical);
      const __m512i cell = _mm512_max_epu8(own, gap[r]);
      // The gap arriving at the next position, with this cell as a source (the reference's
      // `source` of the next position, taken at once: one vector less per row to carry).
      gap[r] = _mm512_subs_epu8(_mm512_max_epu8(gap[r], _mm512_mask_subs_epu8(own, m, own, open_extra)), extend);
      diagonal_in = left[r];
      left[r] = cell;
      up = cell;
      up_matched = m;
      // One byte reads one needle byte: row r takes row r - 1's lanes as they were before it.
      const __mmask64 read_here = read[r];
      read[r] = read_here | (read_below & m & inside);
      read_below = read_here;
    }
    best = _mm512_mask_max_epu8(best, _mm512_cmpgt_epu8_mask(scored, position), best, up);
    opened |= _mm512_cmpeq_epi8_mask(folded_bytes, folded[1]) & inside;
    lower_before = lower;
    delimiter_before = ~word;
  }
  const __mmask64 lanes = count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
  _mm512_storeu_si512(out->bound, _mm512_maskz_mov_epi8(lanes, best));
  out->in_order = read[n] & lanes;
}

template <size_t... N>
void bound_lanes_by_length(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                           size_t count, kernels::BoundLaneVerdicts* out, std::index_sequence<N...>) {
  using Form = void (*)(const kernels::BoundLaneTables&, const uint8_t* const*, const uint8_t*, size_t,
                        kernels::BoundLaneVerdicts*);
  static constexpr Form kForms[] = {bound_lanes_of<N + 1>...};
  kForms[t.needle_len - 1](t, haystacks, lengths, count, out);
}

void bound_lanes(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                 size_t count, kernels::BoundLaneVerdicts* out) {
  bound_lanes_by_length(t, haystacks, lengths, count, out, std::make_index_sequence<kernels::kBoundLaneMaxNeedle>{});
}
