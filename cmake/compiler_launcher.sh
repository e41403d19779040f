#!/bin/sh
# The compiler launcher: `compiler_launcher.sh <ccache> <compiler> <arguments>`, which runs
# ccache, except that a precompiled header about to be made is removed first. ccache takes an
# existing .gch (or clang's .pch) beside the header for one in use and hashes its bytes, which
# differ from build to build; the new header would then be stored under a key no other checkout
# computes, and every object that uses it would miss the shared cache.
#
# The cache settings live here, not in the caller's environment, so that a build started by
# ninja alone hashes the same relative paths as `make build` in any other checkout.
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
ccache=$1
shift
prev=
for arg; do
  if [ "$prev" = "-o" ]; then
    case $arg in *.gch | *.pch) rm -f "$arg" ;; esac
  fi
  prev=$arg
done
exec "$ccache" "$@"
