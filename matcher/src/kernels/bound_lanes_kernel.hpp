// The alignment bound (search/bounds/alignment_bound.hpp) of many haystacks at once, written
// once over a bound lane type: byte lane k of a register holds haystack k, so each row's cell
// at a position is one vector operation for all of them, and the row's left gaps are one
// running maximum along the positions in place of the engine's doubling scan. The lane type
// turns the haystacks' bytes into one vector per position (a byte transpose).
//
// Included by the instruction sets' translation units inside the namespace of their copies,
// after their lane type; no include guard on purpose. A bound lane type L is a byte lane type
// (kernels/recurrence.hpp: V, zero, add, sub_sat, max, band, splat_byte) that also has
//   kLanes (16, 32 or 64), M (a lane mask)
//   V load_bytes(const uint8_t*), void store_bytes(uint8_t*, V)   kLanes bytes
//   V adds(V, V)                       saturating
//   M eq(V, V), M le(V, V) and M gt(V, V) unsigned, M top(V) (bytes from 0x80 up)
//   M all(), M none(), M both(M, M), M either(M, M), M invert(M), uint64_t bits(M)
//   V adds_where(V src, M, V a, V b)    adds(a, b) in the lanes of the mask, src elsewhere;
//   V subs_where, max_where, add_where  likewise; V keep(M, V) zero outside the mask;
//   V pick(M, V a, V src)               a in the lanes of the mask, src elsewhere
//   void transpose_window(haystacks, lengths, count, w, V* columns)
//                                      the bytes at positions [kLanes w, kLanes w + kLanes) of
//                                      each haystack, one vector per position, zero past a
//                                      haystack's end and in the lanes from `count` on

template <class L>
[[gnu::always_inline]] inline typename L::M bound_in_range(typename L::V bytes, uint8_t first, uint8_t count) {
  return L::le(L::add(bytes, L::splat_byte(static_cast<uint8_t>(-first))), L::splat_byte(static_cast<uint8_t>(count - 1)));
}

// Lanes [0, count) of one register, count <= L::kLanes, for a needle of N bytes (so that the
// rows' state stays in registers).
template <class L, size_t N>
void bound_lanes_part(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                      size_t count, uint8_t* bounds, uint64_t* in_order) {
  using V = typename L::V;
  using M = typename L::M;
  constexpr size_t kLanes = L::kLanes;
  constexpr size_t kRows = N + 1;
  alignas(64) uint8_t own_lengths[kLanes] = {};
  size_t longest = 0;
  for (size_t k = 0; k < count; ++k) {
    own_lengths[k] = lengths[k];
    longest = lengths[k] > longest ? lengths[k] : longest;
  }
  const size_t positions = (longest + 15) / 16 * 16;
  const V zero = L::zero();
  const V length = L::load_bytes(own_lengths);
  const M lanes = L::gt(length, zero);  // every haystack has a byte
  // The positions the engine scores: up to the end of a haystack's last chunk.
  const V scored = L::band(L::add(length, L::splat_byte(15)), L::splat_byte(0xF0));
  V folded[kRows];
  for (size_t r = 1; r <= N; ++r) folded[r] = L::splat_byte(t.folded[r - 1]);
  const V match_same_case = L::splat_byte(t.match_same_case), mismatch = L::splat_byte(t.mismatch);
  const V extend = L::splat_byte(t.extend), open_extra = L::splat_byte(t.open_extra), first_byte = L::splat_byte(t.first_byte);
  const V camel_case = L::splat_byte(t.camel_case), after_delimiter = L::splat_byte(t.after_delimiter);
  // Per row: B at the position before and the gap arriving at this one (the reference's
  // `source` of this position, taken at the one before: a vector less per row to carry); and
  // the lanes that read needle[0..r) in order.
  V left[kRows], gap[kRows];
  M read[kRows];
  for (size_t r = 0; r <= N; ++r) left[r] = gap[r] = zero, read[r] = L::none();
  read[0] = L::all();
  V best = zero;
  M lower_before = L::none(), delimiter_before = L::none();
  M opened = L::none();  // the lanes whose needle's first byte came before this position
  V columns[kLanes];
  for (size_t p = 0; p < positions; ++p) {
    if (p % kLanes == 0) L::transpose_window(haystacks, lengths, count, p / kLanes, columns);
    const V bytes = columns[p % kLanes];
    const M upper = bound_in_range<L>(bytes, 'A', 26);
    const M lower = bound_in_range<L>(bytes, 'a', 26);
    const M word = L::either(L::either(upper, lower), L::either(bound_in_range<L>(bytes, '0', 10), L::top(bytes)));
    V bonus = L::keep(L::both(upper, lower_before), camel_case);
    bonus = L::pick(L::both(word, delimiter_before), after_delimiter, bonus);
    // A tail may open here while the needle's first byte has not been seen.
    if (p % 16 == 0) bonus = L::max_where(bonus, L::invert(opened), bonus, first_byte);
    const V gain = L::adds(match_same_case, bonus);
    const V folded_bytes = L::add_where(bytes, upper, bytes, L::splat_byte(0x20));
    const V position = L::splat_byte(static_cast<uint8_t>(p));
    const M inside = L::gt(length, position);
    V up = zero;
    M up_matched = L::none();
    V diagonal_in = zero;          // row r - 1 at the position before
    M read_below = read[0];        // row r - 1's lanes before this position
    for (size_t r = 1; r <= N; ++r) {
      const M m = L::eq(folded_bytes, folded[r]);
      V diagonal = L::sub_sat(diagonal_in, mismatch);
      diagonal = L::adds_where(diagonal, m, diagonal_in, gain);
      V vertical = L::sub_sat(up, extend);
      vertical = L::subs_where(vertical, up_matched, vertical, open_extra);
      const V own = L::max(diagonal, vertical);
      const V cell = L::max(own, gap[r]);
      gap[r] = L::sub_sat(L::max(gap[r], L::subs_where(own, m, own, open_extra)), extend);
      diagonal_in = left[r];
      left[r] = cell;
      up = cell;
      up_matched = m;
      // One byte reads one needle byte: row r takes row r - 1's lanes as they were before it.
      const M read_here = read[r];
      read[r] = L::either(read_here, L::both(read_below, L::both(m, inside)));
      read_below = read_here;
    }
    best = L::max_where(best, L::gt(scored, position), best, up);
    opened = L::either(opened, L::both(L::eq(folded_bytes, folded[1]), inside));
    lower_before = lower;
    delimiter_before = L::invert(word);
  }
  L::store_bytes(bounds, L::keep(lanes, best));
  *in_order = L::bits(L::both(read[N], lanes));
}

// Up to kBoundLanes haystacks, a register's lanes at a time.
template <class L, size_t N>
void bound_lanes_of(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                    size_t count, kernels::BoundLaneVerdicts* out) {
  out->in_order = 0;
  for (size_t base = 0; base < kernels::kBoundLanes; base += L::kLanes) {
    const size_t part = count > base ? (count - base < L::kLanes ? count - base : L::kLanes) : 0;
    if (part == 0) {
      for (size_t k = base; k < kernels::kBoundLanes; ++k) out->bound[k] = 0;
      break;
    }
    uint64_t in_order = 0;
    bound_lanes_part<L, N>(t, haystacks + base, lengths + base, part, out->bound + base, &in_order);
    out->in_order |= in_order << base;
  }
}

template <class L, size_t... N>
void bound_lanes_by_length(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                           size_t count, kernels::BoundLaneVerdicts* out, std::index_sequence<N...>) {
  using Form = void (*)(const kernels::BoundLaneTables&, const uint8_t* const*, const uint8_t*, size_t,
                        kernels::BoundLaneVerdicts*);
  static constexpr Form kForms[] = {bound_lanes_of<L, N + 1>...};
  kForms[t.needle_len - 1](t, haystacks, lengths, count, out);
}

// The implementation's kernels::BoundLanes.
template <class L>
void bound_lanes(const kernels::BoundLaneTables& t, const uint8_t* const* haystacks, const uint8_t* lengths,
                 size_t count, kernels::BoundLaneVerdicts* out) {
  bound_lanes_by_length<L>(t, haystacks, lengths, count, out, std::make_index_sequence<kernels::kBoundLaneMaxNeedle>{});
}
