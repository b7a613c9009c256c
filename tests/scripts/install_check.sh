#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: both programs with one version,
# the menu entry (desktop-file-validate), the pack file type (shared-mime-info
# maps a .gppk to it and the entry opens it), the hicolor icons, the AppStream
# metadata (appstreamcli validate --pedantic), both manual pages and the
# shell completion of glint.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
build=${1:?build dir}
source_dir=${2:?source dir}
for tool in desktop-file-validate appstreamcli update-mime-database man file; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x "$build/glint-desktop/glintpost" ] && [ -x "$build/glint-cli/glint" ] || { echo "skipped: programs not built"; exit 77; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if out=$("$@" 2>&1); then
    echo "ok   $what"
  else
    echo "FAIL $what"; echo "$out" | sed 's/^/     /'
    failures=$((failures + 1))
  fi
}

cmake --build "$build" --target glint-icon-png glint-man-glint glint-man-glintpost >/dev/null ||
  { echo "FAIL building the icon and manual pages"; exit 1; }
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  echo "FAIL cmake --install"; cat "$prefix.log"; rm -f "$prefix.log"; exit 1
fi
rm -f "$prefix.log"

app=app.glintpost.glintpost
version=$(sed -n 's/^project(Glintpost VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
for file in bin/glintpost bin/glint share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
            share/mime/packages/$app.xml share/icons/hicolor/scalable/apps/$app.svg \
            share/icons/hicolor/256x256/apps/$app.png share/man/man1/glint.1.gz share/man/man1/glintpost.1.gz \
            share/bash-completion/completions/glint share/zsh/vendor-completions/_glint; do
  check "installed $file" test -s "$prefix/$file"
done
check "glintpost --version is $version" test "$("$prefix/bin/glintpost" --version)" == "glintpost $version"
check "glint --version is $version" test "$("$prefix/bin/glint" --version)" == "glint $version"

check "desktop-file-validate" desktop-file-validate "$prefix/share/applications/$app.desktop"
check "appstreamcli validate --pedantic" appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/$app.metainfo.xml"
check "the entry opens pack files" grep -qx 'MimeType=application/x-glintpost-pack;' "$prefix/share/applications/$app.desktop"
check "the icon is 256 x 256" test "$(file -b "$prefix/share/icons/hicolor/256x256/apps/$app.png" | grep -o '256 x 256')" == "256 x 256"
check "the SVG is well-formed" python3 -c "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])" \
  "$prefix/share/icons/hicolor/scalable/apps/$app.svg"
for page in glint glintpost; do
  check "man page $page carries $version" zgrep -q "Glintpost $version" "$prefix/share/man/man1/$page.1.gz"
  check "man page $page renders cleanly" bash -c "! MANWIDTH=80 man --warnings -l '$prefix/share/man/man1/$page.1.gz' 2>&1 >/dev/null | grep -q ."
done
# The options of each command come into the page from their declarations.
check "man page glint lists pack's --exclude" bash -c \
  "MANWIDTH=80 man -l '$prefix/share/man/man1/glint.1.gz' 2>/dev/null | sed -n '/^COMMAND OPTIONS/,/^RECEIVED ITEMS/p' | grep -q -- '--exclude PATTERN'"

# The installed completion: bash offers the commands and a command's options;
# zsh reads its function.
completions=$(bash -c 'source "$1"; COMP_WORDS=(glint pa); COMP_CWORD=1; _glint; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/glint")
check "bash completes 'glint pa' to pack and paper" test "$completions" == "pack paper"
options=$(bash -c 'source "$1"; COMP_WORDS=(glint pack --ex); COMP_CWORD=2; _glint; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/glint")
check "bash completes 'glint pack --ex' to --exclude" test "$options" == "--exclude"
if command -v zsh >/dev/null; then
  check "zsh reads _glint" zsh -n "$prefix/share/zsh/vendor-completions/_glint"
fi

# The file type database built from the installed XML knows .gppk by name and by its magic.
check "update-mime-database" update-mime-database "$prefix/share/mime"
check "*.gppk is a Glintpost pack" grep -q '^[0-9]*:application/x-glintpost-pack:\*\.gppk$' "$prefix/share/mime/globs2"
check "GPPK at the start is a Glintpost pack" grep -aq 'application/x-glintpost-pack' "$prefix/share/mime/magic"
check "the type has its name" grep -q 'Glintpost pack' "$prefix/share/mime/application/x-glintpost-pack.xml"

# The .deb: its dependencies come from the linked libraries, and unpacked it
# holds the same files under /usr.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  packages=$(mktemp -d)
  if cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$packages/cpack.log" 2>&1; then
    deb=$(ls "$packages"/glintpost_"$version"_*.deb 2>/dev/null | head -1)
    check "cpack made glintpost_$version" test -n "$deb"
    depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
    for needed in "mesa-vulkan-drivers | vulkan-icd" libc6 libglfw3 libvulkan1 libsodium23 libzstd1; do
      check ".deb depends on $needed" grep -qF "$needed" <<<"$depends"
    done
    mkdir "$packages/root"
    dpkg -x "$deb" "$packages/root"
    check ".deb glintpost --version" test "$("$packages/root/usr/bin/glintpost" --version)" == "glintpost $version"
    check ".deb menu entry" desktop-file-validate "$packages/root/usr/share/applications/$app.desktop"
    check ".deb AppStream" appstreamcli validate --pedantic --no-net "$packages/root/usr/share/metainfo/$app.metainfo.xml"
    check ".deb file type" test -s "$packages/root/usr/share/mime/packages/$app.xml"
  else
    echo "FAIL cpack"; sed 's/^/     /' "$packages/cpack.log"; failures=$((failures + 1))
  fi
  rm -rf "$packages"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all install checks passed"
