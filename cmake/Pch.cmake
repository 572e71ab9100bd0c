# Precompiled headers that the compile cache can share between checkouts.
#
# A .gch file holds the absolute paths of the tree that built it, so the
# cache, which hashes the .gch into every source that uses it, would never
# hit in a clone elsewhere (CI's). With CCACHE_PCH_EXTSUM the cache hashes
# the file "<name>.gch.sum" instead: here a digest of the headers' own text,
# preprocessed, which is the same in every checkout and changes when a
# package updates them. The flags of each source are hashed anyway.
function(lumidor_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(NOT CCACHE_PROGRAM)
    return()
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir")
  set(text "")
  foreach(header IN LISTS ARGN)
    string(APPEND text "#include ${header}\n")
  endforeach()
  file(WRITE "${dir}/pch-digest.cxx" "${text}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -E -P "${dir}/pch-digest.cxx"
    COMMAND sha256sum
    OUTPUT_VARIABLE digest
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not preprocess the precompiled headers of ${target}")
  endif()
  file(WRITE "${dir}/cmake_pch.hxx.gch.sum" "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${digest}\n")
endfunction()
