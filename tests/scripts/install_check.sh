#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: both programs with one version,
# the menu entry (desktop-file-validate), the pack file type (shared-mime-info
# maps a .gppk to it and the entry opens it), the hicolor icons, the AppStream
# metadata (appstreamcli validate --pedantic), both manual pages and the
# shell completion of glint.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR   (exit 77 = skipped)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build dir}
source_dir=${2:?source dir}
need_tools desktop-file-validate appstreamcli update-mime-database man file
need_programs "$build/glint-desktop/glintpost" "$build/glint-cli/glint"

make_work
prefix=$work/prefix

cmake --build "$build" --target glint-icon-png glint-man-glint glint-man-glintpost >/dev/null ||
  { echo "FAIL building the icon and manual pages"; exit 1; }
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL cmake --install"; cat "$work/install.log"; exit 1
fi

app=app.glintpost.glintpost
version=$(sed -n 's/^project(Glintpost VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
for file in bin/glintpost bin/glint share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
            share/mime/packages/$app.xml share/icons/hicolor/scalable/apps/$app.svg \
            share/icons/hicolor/256x256/apps/$app.png share/man/man1/glint.1.gz share/man/man1/glintpost.1.gz \
            share/bash-completion/completions/glint share/zsh/vendor-completions/_glint; do
  check_run "installed $file" test -s "$prefix/$file"
done
check_run "glintpost --version is $version" test "$("$prefix/bin/glintpost" --version)" == "glintpost $version"
check_run "glint --version is $version" test "$("$prefix/bin/glint" --version)" == "glint $version"

check_run "desktop-file-validate" desktop-file-validate "$prefix/share/applications/$app.desktop"
check_run "appstreamcli validate --pedantic" appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/$app.metainfo.xml"
check_run "the entry opens pack files" grep -qx 'MimeType=application/x-glintpost-pack;' "$prefix/share/applications/$app.desktop"
check_run "the icon is 256 x 256" test "$(file -b "$prefix/share/icons/hicolor/256x256/apps/$app.png" | grep -o '256 x 256')" == "256 x 256"
check_run "the SVG is well-formed" python3 -c "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])" \
  "$prefix/share/icons/hicolor/scalable/apps/$app.svg"
for page in glint glintpost; do
  check_run "man page $page carries $version" zgrep -q "Glintpost $version" "$prefix/share/man/man1/$page.1.gz"
  check_run "man page $page renders cleanly" bash -c "! MANWIDTH=80 man --warnings -l '$prefix/share/man/man1/$page.1.gz' 2>&1 >/dev/null | grep -q ."
done
# The options of each command come into the page from their declarations.
check_run "man page glint lists pack's --exclude" bash -c \
  "MANWIDTH=80 man -l '$prefix/share/man/man1/glint.1.gz' 2>/dev/null | sed -n '/^COMMAND OPTIONS/,/^RECEIVED ITEMS/p' | grep -q -- '--exclude PATTERN'"

# The installed completion: bash offers the commands and a command's options;
# zsh reads its function.
completions=$(bash -c 'source "$1"; COMP_WORDS=(glint pa); COMP_CWORD=1; _glint; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/glint")
check_run "bash completes 'glint pa' to pack and paper" test "$completions" == "pack paper"
options=$(bash -c 'source "$1"; COMP_WORDS=(glint pack --ex); COMP_CWORD=2; _glint; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/glint")
check_run "bash completes 'glint pack --ex' to --exclude" test "$options" == "--exclude"
if command -v zsh >/dev/null; then
  check_run "zsh reads _glint" zsh -n "$prefix/share/zsh/vendor-completions/_glint"
fi

# The file type database built from the installed XML knows .gppk by name and by its magic.
check_run "update-mime-database" update-mime-database "$prefix/share/mime"
check_run "*.gppk is a Glintpost pack" grep -q '^[0-9]*:application/x-glintpost-pack:\*\.gppk$' "$prefix/share/mime/globs2"
check_run "GPPK at the start is a Glintpost pack" grep -aq 'application/x-glintpost-pack' "$prefix/share/mime/magic"
check_run "the type has its name" grep -q 'Glintpost pack' "$prefix/share/mime/application/x-glintpost-pack.xml"

# The .deb: its dependencies come from the linked libraries, and unpacked it
# holds the same files under /usr.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  packages=$work/packages
  mkdir "$packages"
  if cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$packages/cpack.log" 2>&1; then
    deb=$(ls "$packages"/glintpost_"$version"_*.deb 2>/dev/null | head -1)
    check_run "cpack made glintpost_$version" test -n "$deb"
    depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
    for needed in "mesa-vulkan-drivers | vulkan-icd" libc6 libglfw3 libvulkan1 libsodium23 libzstd1; do
      check_run ".deb depends on $needed" grep -qF "$needed" <<<"$depends"
    done
    mkdir "$packages/root"
    dpkg -x "$deb" "$packages/root"
    check_run ".deb glintpost --version" test "$("$packages/root/usr/bin/glintpost" --version)" == "glintpost $version"
    check_run ".deb menu entry" desktop-file-validate "$packages/root/usr/share/applications/$app.desktop"
    check_run ".deb AppStream" appstreamcli validate --pedantic --no-net "$packages/root/usr/share/metainfo/$app.metainfo.xml"
    check_run ".deb file type" test -s "$packages/root/usr/share/mime/packages/$app.xml"
  else
    echo "FAIL cpack"; sed 's/^/     /' "$packages/cpack.log"; failures=$((failures + 1))
  fi
fi

finish
