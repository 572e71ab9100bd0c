# Unity builds: a target's sources are compiled in batches of eight, one
# translation unit each. The headers, the instantiations of templates and
# the sanitizers' work on inline code are paid once per batch instead of
# once per source, which takes a cold build to about half its time.
#
# Batched sources share one scope: a helper in an anonymous namespace must
# have a name of its own within its target (two files' `fields()` clash).
# A source that must stay alone sets SKIP_UNITY_BUILD_INCLUSION.
#
# GCC warns of a class whose member's type is in an anonymous namespace when
# the class is not defined in the main file, which a batched source never is;
# the warning guards headers, and ours keep no anonymous namespaces.
function(lumidor_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
