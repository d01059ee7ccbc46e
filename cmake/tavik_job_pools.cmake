# Job pools: scripts/build_jobs.sh sizes them from the cores and the memory
# available, so no compiler or linker is ever killed for memory.
set(TAVIK_COMPILE_JOBS "" CACHE STRING "Compile jobs at once (empty: as many as ninja runs)")
set(TAVIK_LINK_JOBS "" CACHE STRING "Link jobs at once (empty: as many as ninja runs)")
if(TAVIK_COMPILE_JOBS AND TAVIK_LINK_JOBS)
  set_property(GLOBAL PROPERTY JOB_POOLS tavik_compile=${TAVIK_COMPILE_JOBS} tavik_link=${TAVIK_LINK_JOBS})
  set(CMAKE_JOB_POOL_COMPILE tavik_compile)
  set(CMAKE_JOB_POOL_LINK tavik_link)
  set(CMAKE_JOB_POOL_PRECOMPILE_HEADER tavik_compile)
endif()
