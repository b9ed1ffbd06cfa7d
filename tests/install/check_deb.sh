#!/usr/bin/env bash
# Builds the .deb from the build tree and checks that it holds exactly the
# files that an install holds, and that its dependencies were found.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$(ls "$work"/*.deb)
cmake --install "$build" --prefix "$work/root/usr" >/dev/null
installed=$(cd "$work/root" && find . -type f | LC_ALL=C sort)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
if [ "$installed" != "$packaged" ]; then
    echo "package contents differ from an install:"; diff <(echo "$installed") <(echo "$packaged") || true
    exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q libqt6widgets6 || { echo "no Qt dependency found: $depends"; exit 1; }
echo "package $(basename "$deb"): ok ($depends)"
