#!/bin/sh
# Compiles through the compiler cache given as the first argument, except the
# precompiled headers: a cached one made in another checkout names that
# checkout's headers, which this checkout's sources would then include a
# second time. A precompiled header is therefore always made here.
cache="$1"
shift
for arg in "$@"; do
    case "$arg" in
        *.gch) exec "$@" ;;
    esac
done
exec "$cache" "$@"
