#include "trovek_index.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "candidate_conversion.hpp"
#if !defined(_WIN32)  // see matchFileAsync below
#include "file_filter_conversion.hpp"
#endif
#include "line_conversion.hpp"
#if !defined(_WIN32)
#include "core/file_filter.hpp"
#endif
#include "core/line_addition.hpp"
#include "core/pool_threads.hpp"
#include "core/shared_index.hpp"
#include "core/split_addition.hpp"
#include "core/split_query.hpp"
#include "core/unicode/unicode.hpp"
#include "memory_report.hpp"
#include "napi/check.hpp"
#include "napi/errors.hpp"
#include "napi/split_task.hpp"
#include "napi/task.hpp"
#include "napi/values.hpp"
#include "query_options_conversion.hpp"
#include "removal_conversion.hpp"
#include "tasks.hpp"

namespace trovek {

namespace {

constexpr char kClassName[] = "TrovekIndex";

struct TrovekIndex {
  SharedIndexPtr state;
};

Result<TrovekIndex*> unwrap(napi_env env, napi_value self) {
  void* native = nullptr;
  TROVEK_TRY(napi::check(napi_unwrap(env, self, &native),
                         "Failed to unwrap exclusive reference of `TrovekIndex` type from napi value"));
  return static_cast<TrovekIndex*>(native);
}

// Worker threads one call may use: no more than the pool has, and more workers than
// cores only add merging.
size_t split_workers() {
  static const size_t workers =
      std::clamp<size_t>(std::thread::hardware_concurrency(), 1, pool_threads_from(std::getenv("UV_THREADPOOL_SIZE")));
  return workers;
}

// After an addition of either kind, whatever its outcome: a failed one may have grown the store.
template <class Addition>
void report_addition_memory(napi_env env, Addition& addition) {
  report_store_memory(env, addition.index());
}

void finalize(napi_env env, void* data, void*) {
  auto* index = static_cast<TrovekIndex*>(data);
  withdraw_store_memory(env, *index->state);
  delete index;
}

// Runs a method body; its error is thrown into the script. Even a failed allocation on
// the script thread ends as a script error, never as a C++ exception in the host.
template <class Body>
napi_value method(napi_env env, Body&& body) {
  try {
    Result<napi_value> result = body();
    if (result.ok()) return result.value();
    napi::throw_error(env, result.error());
  } catch (const std::exception& e) {
    napi::throw_error(env, ModuleError{kStatusGenericFailure, e.what()});
  } catch (...) {
    napi::throw_error(env, ModuleError{kStatusGenericFailure, "unknown failure"});
  }
  return nullptr;
}

napi_value construct(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<0>(env, info));
    // Called as a plain function the receiver would be some other object (even the
    // global one), which must not become an index.
    napi_value new_target = nullptr;
    TROVEK_TRY(napi::check(napi_get_new_target(env, info, &new_target), "Failed to initialize napi function call."));
    if (new_target == nullptr) {
      napi_throw_type_error(env, nullptr, "Class constructor TrovekIndex cannot be invoked without 'new'");
      return ModuleError{kStatusPendingException, std::string()};
    }
    auto native = std::make_unique<TrovekIndex>(TrovekIndex{std::make_shared<SharedIndex>()});
    TROVEK_TRY(napi::check(napi_wrap(env, call.self, native.get(), finalize, nullptr, nullptr),
                           "Failed to initialize class `constructor`"));
    native.release();  // the finalizer owns it now
    return call.self;
  });
}

napi_value len(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<0>(env, info));
    TROVEK_ASSIGN(TrovekIndex * index, unwrap(env, call.self));
    // The count of the last completed addition, without the lock: an addition in flight
    // never holds up the script thread. A poisoned index reads 0.
    const size_t count = index->state->state.published_count();
    return napi::uint32_to_value(env, static_cast<uint32_t>(count));
  });
}

napi_value add_candidates_async(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<1>(env, info));
    TROVEK_ASSIGN(TrovekIndex * index, unwrap(env, call.self));
    TROVEK_ASSIGN(CandidateBatch batch, candidates_from_value(env, call.args[0]));
    // A large batch is prepared by several workers while one appends.
    const size_t workers = SplitAddition::workers_for(batch.size(), split_workers());
    if (workers > 1) {
      return napi::SplitTaskWork<SplitAddition, napi::uint32_to_value, report_addition_memory<SplitAddition>>::queue(
          env, std::make_unique<SplitAddition>(index->state, std::move(batch), workers));
    }
    return napi::TaskWork<AddCandidatesTask>::queue(env, AddCandidatesTask{std::move(batch), index->state});
  });
}

napi_value query_async(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<3>(env, info));
    TROVEK_ASSIGN(TrovekIndex * index, unwrap(env, call.self));
    TROVEK_ASSIGN(std::string query, napi::string_from_value(env, call.args[0]));
    TROVEK_ASSIGN(uint32_t limit, napi::uint32_from_value(env, call.args[1]));
    TROVEK_ASSIGN(QueryArguments arguments, query_options_from_value(env, call.args[2]));
    const QueryOptions& options = arguments.options;
    if (arguments.signal != nullptr) {
      // An aborted signal's query is answered at once and never queued.
      TROVEK_ASSIGN(bool aborted, napi::AbortWatch::aborted_now(env, arguments.signal));
      if (aborted) return napi::AbortWatch::rejected_promise(env, arguments.signal);
    }
    // A large index is searched by several workers on several worker threads at once, and
    // even by one worker its queries leave records for the next keystroke's; and a query
    // that may take long runs in pieces, so the host's pool takes turns with it.
    const size_t text_bytes = index->state->published_bytes.load(std::memory_order_relaxed);
    const size_t workers = SplitQuery::workers_for(text_bytes, split_workers());
    const size_t needle_bytes = unicode::trim_white_space(query).size();
    if ((workers > 1 || text_bytes >= SplitQuery::kMinRecordingBytes ||
         SplitQuery::may_run_long(text_bytes, needle_bytes)) &&
        limit > 0 && needle_bytes > 0) {
      return napi::SplitTaskWork<SplitQuery, matches_to_value>::queue(
          env, std::make_unique<SplitQuery>(index->state, std::move(query), limit, workers, options), arguments.signal);
    }
    return napi::TaskWork<QueryTask>::queue(env, QueryTask{std::move(query), index->state, limit, options},
                                            arguments.signal);
  });
}

napi_value remove_candidates_async(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<1>(env, info));
    TROVEK_ASSIGN(TrovekIndex * index, unwrap(env, call.self));
    TROVEK_ASSIGN(CandidateBatch texts, removal_texts_from_value(env, call.args[0]));
    return napi::TaskWork<RemoveCandidatesTask>::queue(env, RemoveCandidatesTask{std::move(texts), index->state});
  });
}

napi_value add_lines_async(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<2>(env, info));
    TROVEK_ASSIGN(TrovekIndex * index, unwrap(env, call.self));
    LargeString bytes = std::move(index->state->spare_line_bytes);
    TROVEK_TRY(line_bytes_from_value(env, call.args[0], bytes));
    TROVEK_ASSIGN(LineOptions options, line_options_from_value(env, call.args[1]));
    const size_t workers = LineAddition::workers_for(bytes.size(), split_workers());
    return napi::SplitTaskWork<LineAddition, napi::uint32_to_value, report_addition_memory<LineAddition>>::queue(
        env, std::make_unique<LineAddition>(index->state, std::move(bytes), std::move(options), workers));
  });
}

napi_value texts_at(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<2>(env, info));
    TROVEK_ASSIGN(TrovekIndex * index, unwrap(env, call.self));
    TROVEK_ASSIGN(uint32_t start, napi::uint32_from_value(env, call.args[0]));
    TROVEK_ASSIGN(uint32_t count, napi::uint32_from_value(env, call.args[1]));
    // The texts the last writer published, without the index's lock: an addition or a
    // removal in flight never holds up the script thread. A poisoned index publishes none,
    // as len() says.
    return index->state->state.read_published(
        [&](const PublishedTexts& texts) { return texts_to_value(env, texts, start, count); });
  });
}

#if !defined(_WIN32)
// TrovekIndex.matchFileAsync(fd, query, limit, options, fileOptions): the answer of an
// index that took the open regular file's lines as given, without building one. Not on
// Windows, where a descriptor belongs to the host's C runtime (native/CMakeLists.txt).
napi_value match_file_async(napi_env env, napi_callback_info info) {
  return method(env, [&]() -> Result<napi_value> {
    TROVEK_ASSIGN(auto call, napi::read_call<5>(env, info));
    TROVEK_ASSIGN(uint32_t fd, napi::uint32_from_value(env, call.args[0]));
    TROVEK_ASSIGN(std::string query, napi::string_from_value(env, call.args[1]));
    TROVEK_ASSIGN(uint32_t limit, napi::uint32_from_value(env, call.args[2]));
    TROVEK_ASSIGN(QueryArguments arguments, query_options_from_value(env, call.args[3]));
    if (arguments.signal != nullptr) return ModuleError{kStatusInvalidArg, "matchFileAsync takes no `signal`"};
    const QueryOptions& options = arguments.options;
    TROVEK_ASSIGN(FileFilterOptions file_options, file_filter_options_from_value(env, call.args[4]));
    struct stat status {};
    if (::fstat(static_cast<int>(fd), &status) != 0 || !S_ISREG(status.st_mode)) {
      return ModuleError{kStatusInvalidArg, "matchFileAsync needs the descriptor of an open regular file"};
    }
    // From the descriptor's position: standard input redirected from a file starts where
    // the shell (or whatever read before) left it.
    const off_t position = ::lseek(static_cast<int>(fd), 0, SEEK_CUR);
    file_options.first_byte = position > 0 ? static_cast<uint64_t>(position) : 0;
    const auto size = static_cast<uint64_t>(status.st_size);
    const uint64_t bytes = size > file_options.first_byte ? size - file_options.first_byte : 0;
    if (bytes > FileFilter::max_bytes(file_options.block_bytes)) {
      return ModuleError{kStatusInvalidArg, "matchFileAsync takes files of up to 4 GB"};
    }
    const size_t workers = FileFilter::workers_for(bytes, split_workers(), file_options.block_bytes);
    return napi::SplitTaskWork<FileFilter, file_filter_answer_to_value>::queue(
        env, std::make_unique<FileFilter>(static_cast<int>(fd), bytes, std::move(query), limit, options,
                                          std::move(file_options), workers));
  });
}
#endif

napi_property_descriptor method_property(const char* name, napi_callback callback, bool enumerable = true) {
  const auto attributes =
      static_cast<napi_property_attributes>(napi_writable | napi_configurable | (enumerable ? napi_enumerable : 0));
  return napi_property_descriptor{name, nullptr, callback, nullptr, nullptr, nullptr, attributes, nullptr};
}

#if !defined(_WIN32)  // matchFileAsync is the only static method
napi_property_descriptor static_property(const char* name, napi_callback callback) {
  napi_property_descriptor property = method_property(name, callback, false);
  property.attributes = static_cast<napi_property_attributes>(property.attributes | napi_static);
  return property;
}
#endif

}  // namespace

Result<napi_value> define_trovek_index_class(napi_env env) {
  const napi_property_descriptor methods[] = {
    method_property("addCandidatesAsync", add_candidates_async),
    method_property("len", len),
    method_property("queryAsync", query_async),
    // Later additions are not enumerable, as a class's methods are not: the prototype's
    // keys stay the three every index has always listed.
    method_property("addLinesAsync", add_lines_async, false),
    method_property("textsAt", texts_at, false),
    method_property("removeCandidatesAsync", remove_candidates_async, false),
  // On the class: it reads a file, not an index.
#if !defined(_WIN32)
    static_property("matchFileAsync", match_file_async),
#endif
  };
  napi_value constructor;
  TROVEK_TRY(napi::check(napi_define_class(env, kClassName, sizeof(kClassName) - 1, construct, nullptr,
                                           std::size(methods), methods, &constructor),
                         ""));  // registration names the class in its message
  return constructor;
}

}  // namespace trovek
