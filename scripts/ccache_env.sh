#!/usr/bin/env bash
# Sourced by the build scripts. Where the ccache folder survives between runs
# (a developer's machine, a CI machine used again) later builds reuse it, from
# any clone's path; a CI run that finds it empty does not pay for filling a
# cache that nothing will read.
ccache_dir=${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || echo "${XDG_CACHE_HOME:-$HOME/.cache}/ccache")}
if [[ "${CI:-}" == true && -z "$(find "$ccache_dir" -name '*R' -print -quit 2>/dev/null)" ]]; then
  export CCACHE_DISABLE=1
  echo "ccache: off (CI with an empty cache in $ccache_dir)"
else
  # Paths below the clone are hashed relative to it, and the build folder's
  # name is not hashed, so two clones share their objects.
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  # pch_defines: the big test programs' precompiled headers (unity builds).
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros,pch_defines}
  echo "ccache: $ccache_dir, base folder $root"
fi
