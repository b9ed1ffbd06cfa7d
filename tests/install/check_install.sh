#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the desktop
# integration: every file, the validators, and the file type of a saved file.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.kveleditor.KvelEditor
expected="bin/kvel
bin/kvel-editor
share/applications/$id.desktop
share/doc/kvel-editor/copyright
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/kvel-editor.1
share/man/man1/kvel.1
share/metainfo/$id.metainfo.xml
share/mime/packages/$id.xml"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files differ from the expected list:"; diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 256; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "$size x $size" ||
        { echo "icon $size is not $size x $size"; exit 1; }
done

# The file type of a saved file, by name and by content.
update-mime-database "$prefix/share/mime"
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
printf '{"version":0,"items":[{"name":"a","text":"b"}]}' > "$work/in.json"
"$prefix/bin/kvel" import --json "$work/in.json" -o "$work/saved.kvel"
cp "$work/saved.kvel" "$work/no-extension"
for f in saved.kvel no-extension; do
    type=$(XDG_DATA_DIRS="$prefix/share:/usr/share" gio info -a standard::content-type "$work/$f" |
           sed -n 's/.*standard::content-type: //p')
    [ "$type" = application/x-kvel ] || { echo "$f is $type, not application/x-kvel"; exit 1; }
done
echo "install layout, validators and file type: ok"
