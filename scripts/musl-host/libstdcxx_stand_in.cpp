// A libstdc++.so.6 stand-in for npm's musl build of Bun, the only musl host of Node-API
// that the npm registry has, which links GNU's C++ runtime dynamically: no musl libstdc++
// ships in Debian or on npm. Built by Zig for x86_64-linux-musl, on its own (no libc++ is
// linked in: Zig's libc++abi keeps its symbols hidden, and its type_info classes are not
// laid out as GNU's, whose vtables Bun carries). It defines what Bun imports beyond the C
// library, found with readelf, each from its documented behaviour: GNU's red-black tree,
// list, hash and call_once helpers, the condition variable and steady clock, the Itanium
// ABI's guards and dynamic_cast, and the throw helpers (Bun is built not to throw, so
// those end the process). musl's loader does not check symbol versions, so the names are
// enough. For the test host only: nothing of it ships.
//
// Every name is given as its mangled form and every type as its GNU layout, so that no
// header of a C++ library is mixed in.
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
  fprintf(stderr, "libstdc++ stand-in: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  abort();
}

// std::_Rb_tree_node_base; the header's parent is the root, its left and right the
// leftmost and rightmost nodes.
enum Color : int { kRed = 0, kBlack = 1 };
struct Node {
  Color color;
  Node* parent;
  Node* left;
  Node* right;
};

Node* minimum(Node* x) {
  while (x->left != nullptr) x = x->left;
  return x;
}
Node* maximum(Node* x) {
  while (x->right != nullptr) x = x->right;
  return x;
}

void rotate_left(Node* x, Node*& root) {
  Node* y = x->right;
  x->right = y->left;
  if (y->left != nullptr) y->left->parent = x;
  y->parent = x->parent;
  if (x == root) {
    root = y;
  } else if (x == x->parent->left) {
    x->parent->left = y;
  } else {
    x->parent->right = y;
  }
  y->left = x;
  x->parent = y;
}

void rotate_right(Node* x, Node*& root) {
  Node* y = x->left;
  x->left = y->right;
  if (y->right != nullptr) y->right->parent = x;
  y->parent = x->parent;
  if (x == root) {
    root = y;
  } else if (x == x->parent->right) {
    x->parent->right = y;
  } else {
    x->parent->left = y;
  }
  y->right = x;
  x->parent = y;
}

// The smallest prime at least n (at least 2): bucket counts, as GNU's tables keep them.
unsigned long next_prime(unsigned long n) {
  for (unsigned long candidate = n < 2 ? 2 : n;; ++candidate) {
    bool prime = true;
    for (unsigned long d = 2; d <= candidate / d; ++d) {
      if (candidate % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) return candidate;
  }
}

// std::__detail::_Prime_rehash_policy.
struct RehashPolicy {
  float max_load_factor;
  unsigned long next_resize;
};

struct NeedRehash {  // std::pair<bool, std::size_t>, returned in two registers
  bool rehash;
  unsigned long buckets;
};

unsigned long resize_at(const RehashPolicy* policy, unsigned long buckets) {
  const double at = static_cast<double>(buckets) * policy->max_load_factor;
  return at >= 18446744073709551615.0 ? ~0ul : static_cast<unsigned long>(at);
}

}  // namespace

extern "C" {

// std::_Rb_tree_increment / _Rb_tree_decrement: the in-order neighbours; the header is
// the end, and the end's predecessor is the rightmost node.
EXPORT Node* rb_tree_increment(Node* x) __asm__("_ZSt18_Rb_tree_incrementPSt18_Rb_tree_node_base");
Node* rb_tree_increment(Node* x) {
  if (x->right != nullptr) return minimum(x->right);
  Node* y = x->parent;
  while (x == y->right) {
    x = y;
    y = y->parent;
  }
  // At the header x's right is its parent (the root of a one-node tree): stay there.
  return x->right != y ? y : x;
}

EXPORT Node* rb_tree_decrement(Node* x) __asm__("_ZSt18_Rb_tree_decrementPSt18_Rb_tree_node_base");
Node* rb_tree_decrement(Node* x) {
  if (x->color == kRed && x->parent->parent == x) return x->right;  // the header
  if (x->left != nullptr) return maximum(x->left);
  Node* y = x->parent;
  while (x == y->left) {
    x = y;
    y = y->parent;
  }
  return y;
}

// Links x as p's left (insert_left) or right child, then restores the red-black rules.
EXPORT void rb_tree_insert_and_rebalance(bool insert_left, Node* x, Node* p, Node& header) __asm__(
    "_ZSt29_Rb_tree_insert_and_rebalancebPSt18_Rb_tree_node_baseS0_RS_");
void rb_tree_insert_and_rebalance(bool insert_left, Node* x, Node* p, Node& header) {
  Node*& root = header.parent;
  x->parent = p;
  x->left = nullptr;
  x->right = nullptr;
  x->color = kRed;
  if (insert_left) {
    p->left = x;  // for the first node p is the header: its left is the leftmost
    if (p == &header) {
      header.parent = x;
      header.right = x;
    } else if (p == header.left) {
      header.left = x;
    }
  } else {
    p->right = x;
    if (p == header.right) header.right = x;
  }
  while (x != root && x->parent->color == kRed) {
    Node* const grandparent = x->parent->parent;
    if (x->parent == grandparent->left) {
      Node* const uncle = grandparent->right;
      if (uncle != nullptr && uncle->color == kRed) {
        x->parent->color = kBlack;
        uncle->color = kBlack;
        grandparent->color = kRed;
        x = grandparent;
      } else {
        if (x == x->parent->right) {
          x = x->parent;
          rotate_left(x, root);
        }
        x->parent->color = kBlack;
        grandparent->color = kRed;
        rotate_right(grandparent, root);
      }
    } else {
      Node* const uncle = grandparent->left;
      if (uncle != nullptr && uncle->color == kRed) {
        x->parent->color = kBlack;
        uncle->color = kBlack;
        grandparent->color = kRed;
        x = grandparent;
      } else {
        if (x == x->parent->left) {
          x = x->parent;
          rotate_right(x, root);
        }
        x->parent->color = kBlack;
        grandparent->color = kRed;
        rotate_left(grandparent, root);
      }
    }
  }
  root->color = kBlack;
}

// Unlinks z, restores the rules and the header's ends; returns z for the caller to free.
EXPORT Node* rb_tree_rebalance_for_erase(Node* z, Node& header) __asm__(
    "_ZSt28_Rb_tree_rebalance_for_erasePSt18_Rb_tree_node_baseRS_");
Node* rb_tree_rebalance_for_erase(Node* z, Node& header) {
  Node*& root = header.parent;
  Node*& leftmost = header.left;
  Node*& rightmost = header.right;
  Node* y = z;  // the node that leaves its place: z, or z's successor
  Node* x = nullptr;
  Node* x_parent = nullptr;
  if (y->left == nullptr) {
    x = y->right;
  } else if (y->right == nullptr) {
    x = y->left;
  } else {
    y = minimum(y->right);
    x = y->right;
  }
  if (y != z) {  // the successor takes z's place and colour
    z->left->parent = y;
    y->left = z->left;
    if (y != z->right) {
      x_parent = y->parent;
      if (x != nullptr) x->parent = y->parent;
      y->parent->left = x;
      y->right = z->right;
      z->right->parent = y;
    } else {
      x_parent = y;
    }
    if (root == z) {
      root = y;
    } else if (z->parent->left == z) {
      z->parent->left = y;
    } else {
      z->parent->right = y;
    }
    y->parent = z->parent;
    const Color c = y->color;
    y->color = z->color;
    z->color = c;
    y = z;  // y is now the node whose colour was removed
  } else {
    x_parent = y->parent;
    if (x != nullptr) x->parent = y->parent;
    if (root == z) {
      root = x;
    } else if (z->parent->left == z) {
      z->parent->left = x;
    } else {
      z->parent->right = x;
    }
    if (leftmost == z) leftmost = z->right == nullptr ? z->parent : minimum(x);
    if (rightmost == z) rightmost = z->left == nullptr ? z->parent : maximum(x);
  }
  if (y->color != kRed) {
    while (x != root && (x == nullptr || x->color == kBlack)) {
      if (x == x_parent->left) {
        Node* w = x_parent->right;
        if (w->color == kRed) {
          w->color = kBlack;
          x_parent->color = kRed;
          rotate_left(x_parent, root);
          w = x_parent->right;
        }
        if ((w->left == nullptr || w->left->color == kBlack) && (w->right == nullptr || w->right->color == kBlack)) {
          w->color = kRed;
          x = x_parent;
          x_parent = x_parent->parent;
        } else {
          if (w->right == nullptr || w->right->color == kBlack) {
            w->left->color = kBlack;
            w->color = kRed;
            rotate_right(w, root);
            w = x_parent->right;
          }
          w->color = x_parent->color;
          x_parent->color = kBlack;
          if (w->right != nullptr) w->right->color = kBlack;
          rotate_left(x_parent, root);
          break;
        }
      } else {
        Node* w = x_parent->left;
        if (w->color == kRed) {
          w->color = kBlack;
          x_parent->color = kRed;
          rotate_right(x_parent, root);
          w = x_parent->left;
        }
        if ((w->right == nullptr || w->right->color == kBlack) && (w->left == nullptr || w->left->color == kBlack)) {
          w->color = kRed;
          x = x_parent;
          x_parent = x_parent->parent;
        } else {
          if (w->left == nullptr || w->left->color == kBlack) {
            w->right->color = kBlack;
            w->color = kRed;
            rotate_left(w, root);
            w = x_parent->left;
          }
          w->color = x_parent->color;
          x_parent->color = kBlack;
          if (w->left != nullptr) w->left->color = kBlack;
          rotate_right(x_parent, root);
          break;
        }
      }
    }
    if (x != nullptr) x->color = kBlack;
  }
  return y;
}

// std::__detail::_List_node_base: { next, prev }.
struct ListNode {
  ListNode* next;
  ListNode* prev;
};
EXPORT void list_hook(ListNode* self, ListNode* position) __asm__("_ZNSt8__detail15_List_node_base7_M_hookEPS0_");
void list_hook(ListNode* self, ListNode* position) {
  self->next = position;
  self->prev = position->prev;
  position->prev->next = self;
  position->prev = self;
}
EXPORT void list_unhook(ListNode* self) __asm__("_ZNSt8__detail15_List_node_base9_M_unhookEv");
void list_unhook(ListNode* self) {
  self->prev->next = self->next;
  self->next->prev = self->prev;
}

// The bucket count for n elements, and the element count that calls for the next.
EXPORT unsigned long rehash_next_bucket(const RehashPolicy* policy, unsigned long n) __asm__(
    "_ZNKSt8__detail20_Prime_rehash_policy11_M_next_bktEm");
unsigned long rehash_next_bucket(const RehashPolicy* policy, unsigned long n) {
  const unsigned long buckets = next_prime(n);
  const_cast<RehashPolicy*>(policy)->next_resize = resize_at(policy, buckets);
  return buckets;
}

// Whether inserting n_ins elements into n_elt in n_bkt buckets needs more buckets, and how many.
EXPORT NeedRehash
rehash_needed(const RehashPolicy* policy, unsigned long n_bkt, unsigned long n_elt,
              unsigned long n_ins) __asm__("_ZNKSt8__detail20_Prime_rehash_policy14_M_need_rehashEmmm");
NeedRehash rehash_needed(const RehashPolicy* policy, unsigned long n_bkt, unsigned long n_elt, unsigned long n_ins) {
  if (n_elt + n_ins <= policy->next_resize) return {false, 0};
  const double wanted = static_cast<double>(n_elt + n_ins) / policy->max_load_factor;
  if (wanted >= static_cast<double>(n_bkt)) {
    const double doubled = static_cast<double>(n_bkt) * 2;
    const double target = wanted + 1 > doubled ? wanted + 1 : doubled;
    return {true, rehash_next_bucket(policy, static_cast<unsigned long>(target))};
  }
  const_cast<RehashPolicy*>(policy)->next_resize = resize_at(policy, n_bkt);
  return {false, 0};
}

// std::_Hash_bytes: any good hash serves, since it is only compared within the process.
EXPORT unsigned long hash_bytes(const void* data, unsigned long length,
                                unsigned long seed) __asm__("_ZSt11_Hash_bytesPKvmm");
unsigned long hash_bytes(const void* data, unsigned long length, unsigned long seed) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t h = 1469598103934665603ull ^ seed;  // FNV-1a
  for (unsigned long i = 0; i < length; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// std::chrono::steady_clock::now(): nanoseconds of the monotonic clock.
EXPORT int64_t steady_now() __asm__("_ZNSt6chrono3_V212steady_clock3nowEv");
int64_t steady_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// std::condition_variable holds a pthread_cond_t; std::unique_lock<std::mutex> is
// { mutex*, owns }, and std::mutex holds a pthread_mutex_t.
struct UniqueLock {
  pthread_mutex_t* mutex;
  bool owns;
};
EXPORT void cv_construct(pthread_cond_t* cv) __asm__("_ZNSt18condition_variableC1Ev");
void cv_construct(pthread_cond_t* cv) { pthread_cond_init(cv, nullptr); }
EXPORT void cv_destroy(pthread_cond_t* cv) __asm__("_ZNSt18condition_variableD1Ev");
void cv_destroy(pthread_cond_t* cv) { pthread_cond_destroy(cv); }
EXPORT void cv_notify_one(pthread_cond_t* cv) __asm__("_ZNSt18condition_variable10notify_oneEv");
void cv_notify_one(pthread_cond_t* cv) { pthread_cond_signal(cv); }
EXPORT void cv_notify_all(pthread_cond_t* cv) __asm__("_ZNSt18condition_variable10notify_allEv");
void cv_notify_all(pthread_cond_t* cv) { pthread_cond_broadcast(cv); }
EXPORT void cv_wait(pthread_cond_t* cv,
                    UniqueLock* lock) __asm__("_ZNSt18condition_variable4waitERSt11unique_lockISt5mutexE");
void cv_wait(pthread_cond_t* cv, UniqueLock* lock) {
  if (pthread_cond_wait(cv, lock->mutex) != 0) fail("condition_variable::wait", nullptr);
}

// std::call_once: the caller leaves its callable in these thread-locals and hands
// __once_proxy to pthread_once.
EXPORT __thread void* once_callable __asm__("_ZSt15__once_callable") = nullptr;
EXPORT __thread void (*once_call)() __asm__("_ZSt11__once_call") = nullptr;
EXPORT void __once_proxy() { once_call(); }

// What GNU's library throws: Bun is built not to throw, so reaching one is a failure.
EXPORT void throw_bad_alloc() __asm__("_ZSt17__throw_bad_allocv");
void throw_bad_alloc() { fail("std::bad_alloc", nullptr); }
EXPORT void throw_bad_array_new_length() __asm__("_ZSt28__throw_bad_array_new_lengthv");
void throw_bad_array_new_length() { fail("std::bad_array_new_length", nullptr); }
EXPORT void throw_bad_function_call() __asm__("_ZSt25__throw_bad_function_callv");
void throw_bad_function_call() { fail("std::bad_function_call", nullptr); }
EXPORT void throw_logic_error(const char* what) __asm__("_ZSt19__throw_logic_errorPKc");
void throw_logic_error(const char* what) { fail("std::logic_error", what); }
EXPORT void throw_length_error(const char* what) __asm__("_ZSt20__throw_length_errorPKc");
void throw_length_error(const char* what) { fail("std::length_error", what); }
EXPORT void throw_system_error(int code) __asm__("_ZSt20__throw_system_errori");
void throw_system_error(int code) {
  char detail[32];
  snprintf(detail, sizeof detail, "code %d", code);
  fail("std::system_error", detail);
}
EXPORT void throw_out_of_range_fmt(const char* format, ...) __asm__("_ZSt24__throw_out_of_range_fmtPKcz");
void throw_out_of_range_fmt(const char* format, ...) { fail("std::out_of_range", format); }
EXPORT void glibcxx_assert_fail(const char* file, int line, const char* function,
                                const char* condition) __asm__("_ZSt21__glibcxx_assert_failPKciS0_S0_");
void glibcxx_assert_fail(const char* file, int line, const char* function, const char* condition) {
  fprintf(stderr, "%s:%d: %s: assertion '%s' failed\n", file, line, function, condition);
  abort();
}

// The Itanium ABI's guards of function-local statics: byte 0 of the guard is set once its
// object is built. One recursive lock for all: a static's constructor may build another.
pthread_mutex_t guard_lock;
__attribute__((constructor)) void make_guard_lock() {  // musl has no static recursive initializer
  pthread_mutexattr_t recursive;
  pthread_mutexattr_init(&recursive);
  pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&guard_lock, &recursive);
}
EXPORT int __cxa_guard_acquire(uint64_t* guard) {
  if (__atomic_load_n(reinterpret_cast<uint8_t*>(guard), __ATOMIC_ACQUIRE) != 0) return 0;
  pthread_mutex_lock(&guard_lock);
  if (*reinterpret_cast<uint8_t*>(guard) != 0) {
    pthread_mutex_unlock(&guard_lock);
    return 0;
  }
  return 1;  // the caller builds the object, then releases
}
EXPORT void __cxa_guard_release(uint64_t* guard) {
  __atomic_store_n(reinterpret_cast<uint8_t*>(guard), 1, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&guard_lock);
}
EXPORT void __cxa_pure_virtual() { fail("pure virtual function called", nullptr); }
EXPORT void __cxa_bad_typeid() { fail("std::bad_typeid", nullptr); }
// No demangler: -2 is "not a valid mangled name", which callers show as the raw name.
EXPORT char* __cxa_demangle(const char*, char*, size_t*, int* status) {
  if (status != nullptr) *status = -2;
  return nullptr;
}

typedef void (*TerminateHandler)();
TerminateHandler terminate_handler = nullptr;
EXPORT TerminateHandler set_terminate(TerminateHandler handler) __asm__("_ZSt13set_terminatePFvvE");
TerminateHandler set_terminate(TerminateHandler handler) {
  return __atomic_exchange_n(&terminate_handler, handler, __ATOMIC_ACQ_REL);
}
EXPORT void terminate() __asm__("_ZSt9terminatev");
void terminate() {
  if (TerminateHandler handler = __atomic_load_n(&terminate_handler, __ATOMIC_ACQUIRE)) handler();
  abort();
}
EXPORT void* get_new_handler() __asm__("_ZSt15get_new_handlerv");
void* get_new_handler() { return nullptr; }  // nobody sets one: set_new_handler is not imported

}  // extern "C"

// The vtables of GNU's three class type_info kinds. Bun takes copies of them (copy
// relocations), so its type_info objects point into its own copies. Their virtual
// functions serve exception matching and GNU's own dynamic_cast; Bun throws nothing and
// the dynamic_cast below reads the objects as data, so each slot only reports a call.
namespace {
void type_info_virtual_called() { fail("a type_info virtual function was called", nullptr); }
}  // namespace
#define TYPE_INFO_VTABLE(symbol)                                                                         \
  extern "C" EXPORT void* const symbol[11];                                                              \
  void* const symbol[11] = {nullptr,                                                                     \
                            nullptr,                                                                     \
                            reinterpret_cast<void*>(type_info_virtual_called), /* 2 destructors, then */ \
                            reinterpret_cast<void*>(type_info_virtual_called), /* 7 more virtuals */     \
                            reinterpret_cast<void*>(type_info_virtual_called),                           \
                            reinterpret_cast<void*>(type_info_virtual_called),                           \
                            reinterpret_cast<void*>(type_info_virtual_called),                           \
                            reinterpret_cast<void*>(type_info_virtual_called),                           \
                            reinterpret_cast<void*>(type_info_virtual_called),                           \
                            reinterpret_cast<void*>(type_info_virtual_called),                           \
                            reinterpret_cast<void*>(type_info_virtual_called)};
TYPE_INFO_VTABLE(_ZTVN10__cxxabiv117__class_type_infoE)
TYPE_INFO_VTABLE(_ZTVN10__cxxabiv120__si_class_type_infoE)
TYPE_INFO_VTABLE(_ZTVN10__cxxabiv121__vmi_class_type_infoE)

// dynamic_cast over GNU's type_info layout.
namespace {

struct TypeInfo {  // std::type_info: vtable, name
  const void* const* vtable;
  const char* name;
};
struct SingleBase : TypeInfo {  // __si_class_type_info
  const TypeInfo* base;
};
struct BaseInfo {  // __base_class_type_info: offset << 8 | virtual 1 | public 2
  const TypeInfo* type;
  long offset_flags;
};
struct ManyBases : TypeInfo {  // __vmi_class_type_info
  unsigned flags;
  unsigned count;
  BaseInfo bases[1];
};

enum class Kind { Plain, Single, Many };

const void* const* vtable_of(const char* symbol) {
  const auto* table = static_cast<const void* const*>(dlsym(RTLD_DEFAULT, symbol));
  if (table == nullptr) fail("no type_info vtable", symbol);
  return table + 2;  // a type_info's vptr points past offset-to-top and the type_info slot
}

Kind kind_of(const TypeInfo* type) {
  static const void* const* single = vtable_of("_ZTVN10__cxxabiv120__si_class_type_infoE");
  static const void* const* many = vtable_of("_ZTVN10__cxxabiv121__vmi_class_type_infoE");
  if (type->vtable == single) return Kind::Single;
  if (type->vtable == many) return Kind::Many;
  return Kind::Plain;
}

// GNU compares type_info by name pointer, or by name when it starts with no '*'.
bool same_type(const TypeInfo* a, const TypeInfo* b) {
  if (a == b || a->name == b->name) return true;
  return a->name[0] != '*' && strcmp(a->name, b->name) == 0;
}

// The address of a public subobject of type `wanted` inside the object of type `type` at
// `object`, or null. Counts the distinct ones found in `found`: more than one is ambiguous.
const void* find_public(const void* object, const TypeInfo* type, const TypeInfo* wanted, int& found) {
  if (same_type(type, wanted)) {
    ++found;
    return object;
  }
  const Kind kind = kind_of(type);
  if (kind == Kind::Single) return find_public(object, static_cast<const SingleBase*>(type)->base, wanted, found);
  if (kind != Kind::Many) return nullptr;
  const auto* many = static_cast<const ManyBases*>(type);
  const void* result = nullptr;
  for (unsigned i = 0; i < many->count; ++i) {
    const BaseInfo& base = many->bases[i];
    if ((base.offset_flags & 2) == 0) continue;  // not public
    long offset = base.offset_flags >> 8;
    if ((base.offset_flags & 1) != 0) {  // virtual: the vtable holds the base's offset
      const char* vptr = *static_cast<const char* const*>(object);
      offset = *reinterpret_cast<const long*>(vptr + offset);
    }
    const void* hit = find_public(static_cast<const char*>(object) + offset, base.type, wanted, found);
    if (hit != nullptr && hit != result) {
      if (result != nullptr) ++found;  // a second, distinct subobject
      result = hit;
    }
  }
  return result;
}

}  // namespace

extern "C" EXPORT void* __dynamic_cast(const void* source, const TypeInfo* /*source_type*/, const TypeInfo* wanted,
                                       ptrdiff_t /*hint*/) {
  // The whole object, from the source's vtable: offset-to-top and its dynamic type.
  const auto* vptr = *static_cast<const long* const*>(source);
  const void* whole = static_cast<const char*>(source) + vptr[-2];
  const auto* whole_type = reinterpret_cast<const TypeInfo*>(vptr[-1]);
  int found = 0;
  const void* result = find_public(whole, whole_type, wanted, found);
  return found == 1 ? const_cast<void*>(result) : nullptr;
}
