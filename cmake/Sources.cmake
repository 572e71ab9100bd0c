# Each library takes every source under its folder; adding a file needs no
# edit here, and parallel work on separate folders never collides.
function(lumidor_glob_sources out_var dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out_var} ${_srcs} PARENT_SCOPE)
endfunction()
