// The lock's poisoned mark: set when a writer unwinds, then every holder sees it.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/add_candidates.hpp"
#include "core/module_error.hpp"
#include "core/query.hpp"
#include "core/shared_index.hpp"

namespace trovek {
namespace {

CandidateBatch batch_of(std::string_view text) {
  CandidateBatch batch;
  batch.add(text, std::nullopt);
  return batch;
}

// Leaves the index poisoned. The text is appended before the throw, and that order matters: a
// writer that unwinds without having changed the store does not set the mark. The access is
// destroyed during unwinding, before the handler is entered, so the lock is free again on return.
void fail_while_writing(SharedIndex& index) {
  try {
    WriteAccess access(index);
    access.state().add("kept", "s");
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(SharedIndex, NormalWritersAndReadersLeaveItClean) {
  SharedIndex index;
  ASSERT_TRUE(add_candidates(index, batch_of("a")).ok());
  { ReadAccess access(index); }
  // A reader that unwinds cannot have left the store half changed, so its exception must not set
  // the mark.
  try {
    ReadAccess access(index);
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(index.poisoned);
}

TEST(SharedIndex, AWriterThatUnwindsPoisonsEveryLaterHolder) {
  SharedIndex index;
  fail_while_writing(index);
  EXPECT_TRUE(index.poisoned);
  EXPECT_EQ(index.state.size(), 1u);  // what was appended before the failure stays

  Result<uint32_t> added = add_candidates(index, batch_of("b"));
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().status, kStatusGenericFailure);
  EXPECT_EQ(added.error().message, "trovek index lock poisoned");
  EXPECT_EQ(index.state.size(), 1u);

  // The query equals the text that was appended before the failure, so without the mark it would
  // have something to find; the error shows that the refusal comes first.
  Result<std::vector<QueryMatch>> matches = run_query(index, "kept", 10);
  ASSERT_FALSE(matches.ok());
  EXPECT_EQ(matches.error().message, "trovek index lock poisoned");
  // An empty needle or zero limit answers without the lock, so without the mark.
  EXPECT_TRUE(run_query(index, "  ", 10).ok());
  EXPECT_TRUE(run_query(index, "kept", 0).ok());
}

TEST(SharedIndex, AWriterThatUnwindsBeforeChangingTheStoreLeavesItAsItWas) {
  SharedIndex index;
  ASSERT_TRUE(add_candidates(index, batch_of("a")).ok());
  try {
    // The reservation may move the buffers but adds no candidate. The index must therefore stay
    // usable, with its one published text still visible and the next addition accepted.
    WriteAccess access(index);
    access.state().reserve_more(1000, 100000);  // growth alone is no change
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  EXPECT_FALSE(index.poisoned);
  EXPECT_EQ(index.state.published_count(), 1u);
  ASSERT_TRUE(add_candidates(index, batch_of("b")).ok());
  EXPECT_EQ(index.state.published_count(), 2u);
  fail_while_writing(index);
  EXPECT_TRUE(index.poisoned);
  EXPECT_EQ(index.state.published_count(), 0u);  // a poisoned index reads as empty
}

TEST(ModuleError, MapsStatusesAndNamesThem) {
  struct Case {
    int64_t host;
    uint32_t mapped;
    std::string_view name;
  };
  // The numbers of known statuses map to themselves, as 22 does. Values outside them, such as 23,
  // 5000 or the negative -1, all become 1024, which is named "Unknown". The host value is a signed
  // 64-bit number so that -1 reaches the mapping unchanged.
  for (const Case& c : {Case{0, 0, "Ok"}, Case{1, 1, "InvalidArg"}, Case{9, 9, "GenericFailure"},
                        Case{20, 20, "DetachableArraybufferExpected"}, Case{22, 22, "NoExternalBuffersAllowed"},
                        Case{23, 1024, "Unknown"}, Case{-1, 1024, "Unknown"}, Case{5000, 1024, "Unknown"}}) {
    EXPECT_EQ(map_status(c.host), c.mapped) << c.host;
    EXPECT_EQ(status_name(map_status(c.host)), c.name) << c.host;
  }
}

}  // namespace
}  // namespace trovek
