// The vector scoring's kernels on the 128-bit layer: the recurrence (kernels/recurrence.hpp)
// 16 haystack positions per operation, a block at a time. Included by each 128-bit
// implementation's translation unit (src/isa/) inside its namespace, after the recurrence and
// the layer's lane types; no include guard.
//
// Blocks of 16 positions are the outer loop and needle rows the inner one. Between rows the
// previous row's cells and surcharges stay in registers; the matrices are read back only for
// the previous block's cells of the current row (the lanes the left shifts move in) and of the
// row above (its lane 15 is the diagonal of lane 0). The byte forms run the same loops on byte
// lanes, a block per vector, keeping only the last block's rows unless asked for more.

// The previous block's mask is the one whose top lane precedes lane 0.
constexpr auto previous_block = [](simd::U8x16 previous, simd::U8x16) { return previous; };

// Fills rows 1..n of column block + 1 and returns row n's cells (the zero row when n = 0).
simd::U16x16 score_block(const KernelTables& t, const LaneWeights<simd::U16x16>& w, simd::U8x16 bytes, size_t block,
                         simd::U16x16 addend) {
  using namespace simd;
  const U16x16 zero = zero_u16x16();
  Row<U16x16> up{zero, zero};  // row 0: zero cells, no flags
  U16x16 up_left = zero;       // row above, previous block

  for (size_t r = 1; r <= t.needle_len; ++r) {
    Simd256* const score_left = t.scores + r * t.width + block;  // row r, previous block
    Simd256* const flags_left = t.flags + r * t.width + block;
    const Row<U16x16> left{load_u16x16(score_left->lanes), and_u16x16(load_u16x16(flags_left->lanes), w.open_extra)};

    const NeedleSplat& splat = t.needle_splats[r - 1];
    const U8x16 exact_bytes = eq_u8(bytes, load_u8x16(splat.byte.lanes));
    const U8x16 match_bytes = or_u8(exact_bytes, eq_u8(bytes, load_u8x16(splat.twin.lanes)));
    const U16x16 flags = widen_mask_u16x16(match_bytes);
    const Row<U16x16> row = score_row<CellLanes>(w, widen_mask_u16x16(exact_bytes), flags, addend, up, up_left, left);

    store_u16x16(score_left[1].lanes, row.cells);
    store_u16x16(flags_left[1].lanes, flags);
    up = row;
    up_left = left.cells;
  }
  return up.cells;
}

// Where byte_scores keeps the rows of every block: nowhere (t.byte_cells and t.byte_surcharges
// then keep only the last block's), in t.block_history with the block's masks and best cells
// (block_history_stride(n) entries a block), or in t.byte_matrix (byte_matrix_stride(n)).
// The matrix keeps flags, which the walk reads; the others keep surcharges.
enum class Kept { LastBlock, History, Matrix };

// fill()'s recurrence step for step on byte lanes, from block `resume` on (0 unless kept in
// the history). Where every block's rows are kept, the rows of the block before come from
// there too.
template <Kept kKeep>
uint16_t byte_scores(const KernelTables& t, const uint8_t* haystack, size_t length, size_t resume) {
  using namespace simd;
  constexpr bool kKept = kKeep != Kept::LastBlock;
  const size_t n = t.needle_len;
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const LaneWeights<U8x16> w = byte_cell_weights<ByteLanes>(*t.byte_weights);
  Simd128* const kept = kKeep == Kept::Matrix ? t.byte_matrix : t.block_history;
  const size_t stride = kKeep == Kept::Matrix ? 2 * n : 2 * n + 3;
  auto entry = [&](size_t block, size_t e) { return kept[block * stride + e].lanes; };
  U8x16 previous_lower = zero_u8();
  U8x16 previous_delimiter = zero_u8();
  U8x16 best = zero_u8();
  if constexpr (kKeep == Kept::History) {
    if (resume > 0) {
      previous_lower = load_u8x16(entry(resume - 1, 2 * n));
      previous_delimiter = load_u8x16(entry(resume - 1, 2 * n + 1));
      best = load_u8x16(entry(resume - 1, 2 * n + 2));
    }
  } else if constexpr (kKeep == Kept::LastBlock) {
    for (size_t r = 0; r <= n; ++r) {  // column 0: zero cells, no flags
      store_u8x16(t.byte_cells[r].lanes, zero_u8());
      store_u8x16(t.byte_surcharges[r].lanes, zero_u8());
    }
  }
  for (size_t b = resume; b < blocks; ++b) {
    const U8x16 bytes = load_block(haystack, length, b);
    const ByteClasses<U8x16> classes = classify<ByteLanes>(bytes, previous_lower, previous_delimiter, previous_block);
    const U8x16 folded = fold_case<ByteLanes>(bytes, classes.upper);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;
    U8x16 addend = match_addend<ByteLanes>(w, classes.camel_case, classes.after_delimiter);
    if (b == 0) addend = add_u8(addend, w.first_byte);

    Row<U8x16> up{zero_u8(), zero_u8()};  // row 0
    U8x16 up_left = zero_u8();
    for (size_t r = 1; r <= n; ++r) {
      Row<U8x16> left;
      if constexpr (kKept) {
        left.cells = b == 0 ? zero_u8() : load_u8x16(entry(b - 1, r - 1));
        left.surcharges = b == 0 ? zero_u8() : load_u8x16(entry(b - 1, n + r - 1));
        if constexpr (kKeep == Kept::Matrix) left.surcharges = and_u8(left.surcharges, w.open_extra);
      } else {
        left = {load_u8x16(t.byte_cells[r].lanes), load_u8x16(t.byte_surcharges[r].lanes)};
      }
      const NeedleSplat& splat = t.needle_splats[r - 1];
      const U8x16 exact = eq_u8(bytes, load_u8x16(splat.byte.lanes));
      const U8x16 flags = eq_u8(folded, load_u8x16(splat.lower.lanes));
      const Row<U8x16> row = score_row<ByteLanes>(w, exact, flags, addend, up, up_left, left);

      if constexpr (kKept) {
        store_u8x16(entry(b, r - 1), row.cells);
        store_u8x16(entry(b, n + r - 1), kKeep == Kept::Matrix ? flags : row.surcharges);
      } else {
        store_u8x16(t.byte_cells[r].lanes, row.cells);
        store_u8x16(t.byte_surcharges[r].lanes, row.surcharges);
      }
      up = row;
      up_left = left.cells;
    }
    best = max_u8(best, up.cells);
    if constexpr (kKeep == Kept::History) {
      store_u8x16(entry(b, 2 * n), previous_lower);
      store_u8x16(entry(b, 2 * n + 1), previous_delimiter);
      store_u8x16(entry(b, 2 * n + 2), best);
    }
  }
  return max_lane_u8(best);
}

uint16_t best_in_bytes(const KernelTables& t, const uint8_t* haystack, size_t length) {
  return byte_scores<Kept::LastBlock>(t, haystack, length, 0);
}

uint16_t best_in_bytes_kept(const KernelTables& t, const uint8_t* haystack, size_t length, size_t resume) {
  return byte_scores<Kept::History>(t, haystack, length, resume);
}

uint16_t fill_bytes(const KernelTables& t, const uint8_t* haystack, size_t length) {
  return byte_scores<Kept::Matrix>(t, haystack, length, 0);
}

uint16_t fill(const KernelTables& t, const uint8_t* haystack, size_t length) {
  using namespace simd;
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const LaneWeights<U16x16> w = cell_weights<CellLanes>(*t.weights);
  U8x16 previous_lower = zero_u8();      // before position 0: neither a lower-case letter
  U8x16 previous_delimiter = zero_u8();  // nor a delimiter
  U16x16 best = zero_u16x16();
  for (size_t b = 0; b < blocks; ++b) {
    const U8x16 bytes = load_block(haystack, length, b);
    const ByteClasses<U8x16> classes = classify<ByteLanes>(bytes, previous_lower, previous_delimiter, previous_block);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;
    U16x16 addend = match_addend<CellLanes>(w, classes.camel_case, classes.after_delimiter);
    if (b == 0) addend = add_u16x16(addend, w.first_byte);
    best = max_u16x16(best, score_block(t, w, bytes, b, addend));
  }
  return max_lane_u16x16(best);
}

size_t find_start(const KernelTables& t, size_t blocks, uint16_t score) {
  using namespace simd;
  const U16x16 wanted = splat_u16x16(score);
  const Simd256* const row = t.scores + t.needle_len * t.width;
  for (size_t column = 1; column <= blocks; ++column) {
    const size_t lane = first_set_lane_u16x16(eq_u16x16(load_u16x16(row[column].lanes), wanted));
    if (lane < kLanes) return (column - 1) * kLanes + lane;
  }
  return blocks * kLanes;  // unreachable: the score is one of the cells searched
}
