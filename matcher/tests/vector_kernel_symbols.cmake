# The implementations compiled with wider instructions (src/isa/sse41.cpp, avx2.cpp, avx512.cpp: the
# scoring's kernels and the prefilter's mask walk) must share no function with the rest of the
# library. An inline function outside the kernel's own namespaces, or outside
# the vector layer's per-instruction-set namespaces (compiled_for_*), would be emitted as a weak
# symbol that the linker merges with the baseline copy, keeping either one: an SSE2-only
# processor could then run an AVX2 copy. Run by CTest as:
#   cmake -DNM=<nm> -DOBJECTS=<object files> -P vector_kernel_symbols.cmake
set(offending "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only -C ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # Weak (W, V), unique (u) and global (T, D, B, R) definitions; local ones cannot merge.
    if(line MATCHES "^[0-9a-f]+ [WVuTDBR] (.*)$")
      set(name "${CMAKE_MATCH_1}")
      # Sanitizer builds add symbols of their own (ASan's ODR markers, the personality
      # reference of instrumented code); they are not functions of the library.
      if(name MATCHES "^(__odr_asan\\.|DW\\.ref\\.__gxx_personality_v0$)")
        continue()
      endif()
      if(NOT name MATCHES "::compiled_for_[a-z0-9]+::" AND NOT name MATCHES "^trovek::(smith_waterman::vector_kernels|kernels)::(sse41|avx2|avx512)::")
        string(APPEND offending "  ${object}: ${name}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(offending)
  message(FATAL_ERROR "kernel symbols outside the kernels' own namespaces:\n${offending}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "${count} kernel objects: every shared symbol is the kernel's own")
