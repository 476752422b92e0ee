#!/usr/bin/env bash
# Installs a build into a temporary prefix as `cmake --install` does for a package, then checks
# that every file the desktop, software centres and man look for is there and passes its validator.
#   check_installed_files.sh BUILD_FOLDER APP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/brindle bin/brindle-unzip share/brindle/help.html \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/brindle.1.gz share/man/man1/brindle-unzip.1.gz \
    share/doc/brindle/copyright share/doc/brindle/changelog.gz; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    # A PNG's header gives its width and height as big-endian numbers at bytes 16 and 20.
    if [ ! -s "$png" ]; then
        fail "the ${size}px icon is not installed"
    elif [ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')" != " 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ]; then
        fail "the ${size}px icon is not $size x $size"
    fi
done
[ -x "$prefix/bin/brindle" ] && [ -x "$prefix/bin/brindle-unzip" ] || fail "the programs are not executable"

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
for line in "MimeType=application/zip;" "Icon=$id" "Categories=Utility;Archiving;Compression;" "Exec=brindle %f"; do
    grep -qxF "$line" "$desktop" || fail "$id.desktop has no line $line"
done

metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream data has no release $version"
grep -q "<screenshot" "$metainfo" || fail "the AppStream data has no screenshot"

for page in brindle brindle-unzip; do
    text=$(gzip -dc "$prefix/share/man/man1/$page.1.gz")
    for section in "SYNOPSIS" "OPTIONS" "EXIT STATUS" "FILES"; do
        grep -q "^\.SH $section\$" <<<"$text" || fail "$page.1 has no $section section"
    done
done

"$prefix/bin/brindle-unzip" --version >/dev/null || fail "the installed brindle-unzip does not run"

[ $failures -eq 0 ] && echo "installed files: all present and valid"
exit $((failures > 0))
