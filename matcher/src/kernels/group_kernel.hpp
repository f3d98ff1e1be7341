// Several haystacks at once in 8-bit cells (best_in_bytes_group): one haystack per 128-bit
// lane of a register, two on AVX2, four on AVX-512. Each lane works as best_in_bytes of the
// 128-bit kernels does for one haystack, so no lane waits for another, and two registers run
// block k and block k + 1 one row apart, so that the two rows of a step do not wait for each
// other either. The recurrence's steps are chains of dependent operations: more haystacks per
// register are more work per operation at the same length of chain.
//
// Included by kernels/avx2_kernels.hpp inside the namespace of the implementation's copies,
// after kernels/recurrence.hpp; no include guard on purpose. The instruction sets' files
// instantiate best_in_bytes_group with their group lane type G: a byte lane type (see
// recurrence.hpp) that also has
//   kHaystacks                         haystacks per register, one per 128-bit lane
//   V zero()
//   V load(const Simd128*), void store(Simd128*, V)   kHaystacks lanes side by side, unaligned
//   V equal(V, V)                      0xFF where the bytes are equal
//   V gather(const __m128i*)           lane k from the k-th
//   __m128i last(V)                    the top lane
//   V in_lanes(V value, unsigned set)  value's lane 0 in each lane whose bit is set, zero elsewhere
//   V keep_lanes(V, unsigned set)      the lanes whose bit is set, zero elsewhere
//   void max_per_lane(V, uint16_t*)    the largest byte of each lane
//
// Each lane starts at its haystack's own block (its `resume`) and goes on one block per step;
// the lane of a haystack already past its end (or of no haystack: length 0) runs on zero
// bytes, and its cells are left out of its best. t.byte_cells and t.byte_surcharges hold
// kHaystacks (n + 1) entries here: row r of every lane at kHaystacks r, for the block before
// the step's. A lane that starts after block 0 takes the state there from t.block_history,
// where an earlier group scoring's top lane left it: the state after a block depends only on
// the bytes up to it, so a haystack that shares those leading blocks has the same.

// One block of every haystack, case-folded too, and the addend of its matching cells.
template <class G>
struct GroupBlock {
  typename G::V bytes;
  typename G::V folded;  // a byte matches a needle byte or its twin where their folded forms agree
  typename G::V addend;
};

// Block resume + step of each haystack; the classes carry each lane's previous byte over
// from the block before in the same lane.
template <class G>
[[gnu::always_inline]] inline GroupBlock<G> group_block(const LaneWeights<typename G::V>& w,
                                                        const GroupedHaystack* haystacks, size_t step,
                                                        typename G::V& previous_lower,
                                                        typename G::V& previous_delimiter) {
  using V = typename G::V;
  __m128i lanes[G::kHaystacks];
  unsigned starts = 0;  // the lanes at position 0 of their haystack, which earns first_byte_bonus
  for (size_t k = 0; k < G::kHaystacks; ++k) {
    const GroupedHaystack& h = haystacks[k];
    const size_t block = h.resume + step;
    lanes[k] = kLanes * block < h.length ? simd::load_block(h.bytes, h.length, block).v : _mm_setzero_si128();
    starts |= unsigned{block == 0} << k;
  }
  const V bytes = G::gather(lanes);
  const ByteClasses<V> classes =
      classify<G>(bytes, previous_lower, previous_delimiter, [](V previous, V) { return previous; });
  previous_lower = classes.lower;
  previous_delimiter = classes.delimiter;
  V addend = match_addend<G>(w, classes.camel_case, classes.after_delimiter);
  if (starts != 0) addend = G::add(addend, G::in_lanes(w.first_byte, starts));
  return {bytes, fold_case<G>(bytes, classes.upper), addend};
}

// One row of one block of every haystack, from the row above (`up` and its left neighbour
// block `up_left`) and the row's left neighbour block.
template <class G>
[[gnu::always_inline]] inline Row<typename G::V> group_row(const LaneWeights<typename G::V>& w,
                                                           const GroupBlock<G>& block, const NeedleSplat& splat,
                                                           const Row<typename G::V>& up, typename G::V up_left,
                                                           const Row<typename G::V>& left) {
  const auto exact = G::equal(block.bytes, G::spread(splat.byte));
  const auto flags = G::equal(block.folded, G::spread(splat.lower));
  return score_row<G>(w, exact, flags, block.addend, up, up_left, left);
}

// The top lane's state after each of its blocks, 2 n + 3 entries a block (as
// block_history_stride() says). A step past its end writes to a spare block after the last,
// so that the loops store without a branch.
template <class G>
class GroupHistory {
 public:
  using V = typename G::V;

  GroupHistory(Simd128* history, size_t needle_len, size_t blocks_top)
      : history_(history), n_(needle_len), blocks_top_(blocks_top) {}

  // Entry `entry` of the block before `block`, for a lane that starts there (zero at block 0):
  // the last top lane's, whose haystack may be longer than this one.
  __m128i before(size_t block, size_t entry) const {
    return block == 0 ? _mm_setzero_si128() : _mm_load_si128(at(block - 1) + entry);
  }
  // Where block `block` of this scoring's top lane goes.
  __m128i* slot(size_t block) const { return at(block < blocks_top_ ? block : kMaxBlocks); }
  void keep_row(__m128i* slot, size_t r, const Row<V>& row) const {
    _mm_store_si128(slot + r - 1, G::last(row.cells));
    _mm_store_si128(slot + n_ + r - 1, G::last(row.surcharges));
  }
  void keep_classes(__m128i* slot, V lower, V delimiter) const {
    _mm_store_si128(slot + 2 * n_, G::last(lower));
    _mm_store_si128(slot + 2 * n_ + 1, G::last(delimiter));
  }
  void keep_best(__m128i* slot, V best) const { _mm_store_si128(slot + 2 * n_ + 2, G::last(best)); }
  size_t lower_entry() const { return 2 * n_; }
  size_t best_entry() const { return 2 * n_ + 2; }

 private:
  __m128i* at(size_t block) const { return reinterpret_cast<__m128i*>(history_ + block * (2 * n_ + 3)); }

  Simd128* history_;
  size_t n_;
  size_t blocks_top_;
};

// Blocks are taken two at a time, block k + 1 one row behind block k: step r computes row r
// of block k and row r - 1 of block k + 1, whose left neighbour is block k's row r - 1 from
// the step before. With kResume, a lane may start after block 0, from the history; with
// kKeep, the top lane's state after each block goes to the history.
template <class G, bool kResume, bool kKeep>
void group_in_bytes(const KernelTables& t, const GroupedHaystack* haystacks, uint16_t* best_out) {
  using V = typename G::V;
  constexpr size_t kCount = G::kHaystacks;
  const size_t n = t.needle_len;
  size_t steps_of[kCount];
  size_t steps = 0;
  for (size_t h = 0; h < kCount; ++h) {
    steps_of[h] = (haystacks[h].length + kLanes - 1) / kLanes - haystacks[h].resume;
    steps = steps_of[h] > steps ? steps_of[h] : steps;
  }
  const GroupedHaystack& top = haystacks[kCount - 1];
  const LaneWeights<V> w = byte_cell_weights<G>(*t.byte_weights);
  const V zero = G::zero();
  const GroupHistory<G> history(t.block_history, n, (top.length + kLanes - 1) / kLanes);
  auto cells_row = [&](size_t r) { return t.byte_cells + kCount * r; };
  auto surcharges_row = [&](size_t r) { return t.byte_surcharges + kCount * r; };
  // Each lane from the state before its first block: zero cells and no flags at block 0.
  auto before = [&](size_t entry) {
    if constexpr (kResume) {
      __m128i lanes[kCount];
      for (size_t h = 0; h < kCount; ++h) lanes[h] = history.before(haystacks[h].resume, entry);
      return G::gather(lanes);
    } else {
      return zero;
    }
  };
  // Row r of the blocks left of step k's first: at k = 0 the state before each lane's first
  // block, read where it lies; later, what the step before left in the tables.
  auto left_cells = [&](size_t r, size_t k) { return k == 0 ? before(r - 1) : G::load(cells_row(r)); };
  auto left_surcharges = [&](size_t r, size_t k) { return k == 0 ? before(n + r - 1) : G::load(surcharges_row(r)); };
  // Row n of each haystack's own blocks only: the lanes whose haystack has more steps.
  auto own = [&](V cells, size_t step) {
    unsigned lanes = 0;
    for (size_t h = 0; h < kCount; ++h) lanes |= unsigned{steps_of[h] > step} << h;
    return G::keep_lanes(cells, lanes);
  };
  V previous_lower = before(history.lower_entry());
  V previous_delimiter = before(history.lower_entry() + 1);
  V best = before(history.best_entry());
  size_t k = 0;
  for (; k + 1 < steps; k += 2) {
    __m128i* const kept_first = history.slot(top.resume + k);
    __m128i* const kept_second = history.slot(top.resume + k + 1);
    const GroupBlock<G> first = group_block<G>(w, haystacks, k, previous_lower, previous_delimiter);
    if constexpr (kKeep) history.keep_classes(kept_first, previous_lower, previous_delimiter);
    const GroupBlock<G> second = group_block<G>(w, haystacks, k + 1, previous_lower, previous_delimiter);
    if constexpr (kKeep) history.keep_classes(kept_second, previous_lower, previous_delimiter);
    Row<V> up_first{zero, zero}, up_second{zero, zero};  // row 0
    V up_left_first = zero, up_left_second = zero;
    for (size_t r = 1; r <= n + 1; ++r) {
      Row<V> row_first = up_first;
      V left_first = up_left_first;
      if (r <= n) {
        left_first = left_cells(r, k);
        row_first = group_row<G>(w, first, t.needle_splats[r - 1], up_first, up_left_first,
                                 {left_first, left_surcharges(r, k)});
        if constexpr (kKeep) history.keep_row(kept_first, r, row_first);
      }
      if (r >= 2) {
        const Row<V> row_second = group_row<G>(w, second, t.needle_splats[r - 2], up_second, up_left_second, up_first);
        G::store(cells_row(r - 1), row_second.cells);
        G::store(surcharges_row(r - 1), row_second.surcharges);
        if constexpr (kKeep) history.keep_row(kept_second, r - 1, row_second);
        up_left_second = up_first.cells;
        up_second = row_second;
      }
      up_first = row_first;
      up_left_first = left_first;
    }
    best = G::max(best, own(up_first.cells, k));
    if constexpr (kKeep) history.keep_best(kept_first, best);
    best = G::max(best, own(up_second.cells, k + 1));
    if constexpr (kKeep) history.keep_best(kept_second, best);
  }
  if (k < steps) {  // a last block alone
    __m128i* const kept = history.slot(top.resume + k);
    const GroupBlock<G> block = group_block<G>(w, haystacks, k, previous_lower, previous_delimiter);
    if constexpr (kKeep) history.keep_classes(kept, previous_lower, previous_delimiter);
    Row<V> up{zero, zero};
    V up_left = zero;
    for (size_t r = 1; r <= n; ++r) {
      const V left = left_cells(r, k);
      up = group_row<G>(w, block, t.needle_splats[r - 1], up, up_left, {left, left_surcharges(r, k)});
      if constexpr (kKeep) history.keep_row(kept, r, up);
      up_left = left;
    }
    best = G::max(best, own(up.cells, k));
    if constexpr (kKeep) history.keep_best(kept, best);
  }
  G::max_per_lane(best, best_out);
}

// The form of VectorKernel::best_in_bytes_group for a group lane type.
template <class G>
void best_in_bytes_group(const KernelTables& t, const GroupedHaystack* haystacks, bool keep_history, uint16_t* best) {
  bool resume = false;
  for (size_t h = 0; h < G::kHaystacks; ++h) resume = resume || haystacks[h].resume != 0;
  if (resume && keep_history) {
    group_in_bytes<G, true, true>(t, haystacks, best);
  } else if (resume) {
    group_in_bytes<G, true, false>(t, haystacks, best);
  } else if (keep_history) {
    group_in_bytes<G, false, true>(t, haystacks, best);
  } else {
    group_in_bytes<G, false, false>(t, haystacks, best);
  }
}
