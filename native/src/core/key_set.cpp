#include "core/key_set.hpp"

#include <bit>

namespace trovek {

namespace {
// At most 3/4 full: short probe runs at 8 bytes per slot.
size_t slots_for(size_t count) { return std::bit_ceil(count + count / 3 + 1); }
}  // namespace

void KeySet::reserve(size_t count) {
  // 11 keys fit in 16 slots; 12 need 17, rounded up to 32.
  if (slots_for(count) > slots_.size()) rehash(slots_for(count));
}

void KeySet::insert(uint32_t id, uint32_t hash) {
  reserve(size_ + 1);
  place(Slot{id + 1, hash});
  ++size_;
}

void KeySet::place(Slot slot) {
  // The probe ends because reserve() leaves at least one slot empty.
  size_t i = slot.hash & mask();
  while (slots_[i].id_plus_one != 0) i = (i + 1) & mask();
  slots_[i] = slot;
}

void KeySet::close_up(size_t hole) {
  for (size_t next = (hole + 1) & mask(); slots_[next].id_plus_one != 0; next = (next + 1) & mask()) {
    // A slot may fill the hole when its home lies cyclically outside (hole, next].
    const size_t home = slots_[next].hash & mask();
    const bool home_after_hole = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (home_after_hole) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = Slot{};
}

void KeySet::rehash(size_t slot_count) {
  LargeVector<Slot> old(slot_count);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.id_plus_one != 0) place(slot);
  }
}

}  // namespace trovek
