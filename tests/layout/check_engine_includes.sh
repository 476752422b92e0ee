#!/usr/bin/env bash
# The engine's rooms (src/archive/*/) are its insides: only the engine includes their headers.
# The windows, the extraction run, start-up and the command line use the public headers at the
# top of src/archive, and the windows the numbered engine of src/archive/facade; the public
# headers and the numbered engine include no room's header either. Prints each include that
# breaks this and fails.
#   check_engine_includes.sh SRC_FOLDER
set -euo pipefail
src=${1:?usage: $0 SRC_FOLDER}
cd "$src"

# A header of a room other than the facade.
inner='#include "archive/(codecs|crypto|disk|names|read|zip)/'
found=0
for files in "cli ui extract startup app main.cpp" "archive/*.h archive/facade"; do
    # shellcheck disable=SC2086 # the lists are globs and folders on purpose
    if grep -rnE "$inner" $files; then
        found=1
    fi
done
if [ "$found" -ne 0 ]; then
    echo "the lines above include a header of one of the engine's rooms from outside the engine" >&2
    exit 1
fi
echo "the engine's rooms are included from inside the engine only"
