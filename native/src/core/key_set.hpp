// The set of seen keys, stored as candidate ids: a key is the lower-cased text of its
// candidate, so it can always be recomputed from the arena and need not be kept twice.
// Open addressing with linear probing; each slot holds the key's hash next to the id so
// that a probe touches the candidate's text only when the hashes agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/large_buffer.hpp"

namespace trovek {

class KeySet {
 public:
  // Whether a candidate of this hash has the key asked for; is_key(id) tells whether
  // candidate `id` has it.
  template <class IsKey>
  bool contains(uint32_t hash, IsKey&& is_key) const {
    if (slots_.empty()) return false;
    for (size_t i = hash & mask(); slots_[i].id_plus_one != 0; i = (i + 1) & mask()) {
      if (slots_[i].hash == hash && is_key(slots_[i].id_plus_one - 1)) return true;
    }
    return false;
  }

  // Asks the memory for the slot where a probe for `hash` starts; only after reserve() of
  // at least one key. (Unconditional on purpose: GCC drops a prefetch under a test of the
  // set's size.)
  void prefetch(uint32_t hash) const { __builtin_prefetch(slots_.data() + (hash & mask())); }

  // Records candidate `id` under `hash`; the caller has checked that its key is new.
  void insert(uint32_t id, uint32_t hash);

  // Forgets the candidate of this hash for which is_key(id) holds; returns its id, or
  // UINT32_MAX when none has the key. The probe runs behind it close up, so no later
  // probe stops short.
  template <class IsKey>
  uint32_t erase(uint32_t hash, IsKey&& is_key) {
    if (slots_.empty()) return UINT32_MAX;
    for (size_t i = hash & mask(); slots_[i].id_plus_one != 0; i = (i + 1) & mask()) {
      if (slots_[i].hash == hash && is_key(slots_[i].id_plus_one - 1)) {
        const uint32_t id = slots_[i].id_plus_one - 1;
        close_up(i);
        --size_;
        return id;
      }
    }
    return UINT32_MAX;
  }

  // Gives every key the id new_id(id): ids change, hashes and so slots do not.
  template <class NewId>
  void renumber(NewId&& new_id) {
    for (Slot& slot : slots_) {
      if (slot.id_plus_one != 0) slot.id_plus_one = new_id(slot.id_plus_one - 1) + 1;
    }
  }

  // Makes room for `count` keys in all, so a batch rehashes at most once.
  void reserve(size_t count);

  size_t size() const { return size_; }
  size_t memory_bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint32_t id_plus_one = 0;  // 0 marks an empty slot
    uint32_t hash = 0;
  };

  size_t mask() const { return slots_.size() - 1; }
  void rehash(size_t slot_count);
  void place(Slot slot);
  // Empties slot `hole`, moving back the slots of its probe run that may move into it.
  void close_up(size_t hole);

  LargeVector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace trovek
