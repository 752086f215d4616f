#!/usr/bin/env bash
# Builds the Debian package of a build with cpack and checks it with
# dpkg-deb: its name and the package it conflicts with, Depends as
# dpkg-shlibdeps found it (Qt for the window, no Qt without it), a Chinese
# font recommended for the window, exactly the files it installs with their
# modes, and that what it installs works: the program runs and says the
# package's version, is stripped, the manual page renders without a
# warning, the completion defines itself, and the desktop entry starts the
# installed program with the installed icon.
#
# Usage: package_check.sh CPACK BUILD_DIR WITH_WINDOW(ON|OFF) WORK_DIR
set -euo pipefail
cpack=$1 build=$2 window=$3 work=$4

fail() {
  echo "package_check: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
shopt -s nullglob
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $work, found ${#debs[@]}"
deb=${debs[0]}
dpkg-deb --info "$deb" >"$work/info.txt"
field() { dpkg-deb --field "$deb" "$1"; }

if [ "$window" = ON ]; then
  name=yanzhou other=yanzhou-cli
else
  name=yanzhou-cli other=yanzhou
fi
[ "$(field Package)" = "$name" ] || fail "Package is '$(field Package)', not $name"
[ "$(field Conflicts)" = "$other" ] || fail "Conflicts is '$(field Conflicts)', not $other"
[ "$(field Replaces)" = "$other" ] || fail "Replaces is '$(field Replaces)', not $other"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# Depends as dpkg-shlibdeps wrote it: a package for each library the
# program links, with versions.
depends=$(field Depends)
for library in libc6 libstdc++6 libcurl4 libsqlite3-0 libssl3 libgumbo1; do
  [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks $library: $depends"
done
grep -Eq '(^|, )libicu[0-9]+ ' <<<"$depends" || fail "Depends lacks ICU: $depends"
if [ "$window" = ON ]; then
  grep -Eq '(^|, )libqt6widgets6 ' <<<"$depends" || fail "Depends lacks Qt Widgets: $depends"
  [[ "$(field Recommends)" == fonts-noto-cjk* ]] || fail "the window's package recommends no Chinese font"
else
  grep -qi qt <<<"$depends" && fail "the package without the window depends on Qt: $depends"
fi

# Exactly these files, owned by root, with these modes.
expected=(
  "-rwxr-xr-x ./usr/bin/yanzhou"
  "-rw-r--r-- ./usr/share/bash-completion/completions/yanzhou"
  "-rw-r--r-- ./usr/share/man/man1/yanzhou.1.gz"
)
if [ "$window" = ON ]; then
  expected+=(
    "-rw-r--r-- ./usr/share/applications/yanzhou.desktop"
    "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/yanzhou.svg"
  )
fi
dpkg-deb --contents "$deb" >"$work/contents.txt"
listed=$(awk '$1 !~ /^d/ { print $1, $6 }' "$work/contents.txt" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$listed" = "$wanted" ] || fail "the package holds
$listed
instead of
$wanted"
awk '{ print $2 }' "$work/contents.txt" | grep -vqx root/root && fail "a file not owned by root/root"

# What it installs, unpacked.
root=$work/root
dpkg-deb --extract "$deb" "$root"
program=$root/usr/bin/yanzhou
[ "$("$program" --version)" = "yanzhou $(field Version)" ] || fail "the program's version is not the package's"
"$program" rewrite --help >"$work/help.txt" || fail "rewrite --help failed"
grep -q -- '--out-dir' "$work/help.txt" || fail "rewrite --help lacks --out-dir"
readelf -S "$program" | grep -q '\.debug_info' && fail "the program is not stripped"
if [ "$window" != ON ]; then
  readelf -d "$program" | grep -i 'NEEDED.*qt' && fail "the program without the window links Qt"
fi

page=$root/usr/share/man/man1/yanzhou.1.gz
gzip -t "$page" || fail "the manual page is not gzip"
zcat "$page" | grep -q '^\.TH YANZHOU 1 ' || fail "the manual page has no .TH line"
warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"

completion=$root/usr/share/bash-completion/completions/yanzhou
[ "$(bash -c 'source "$1" && complete -p yanzhou' _ "$completion")" = "complete -F _yanzhou yanzhou" ] ||
  fail "the completion does not define itself"

if [ "$window" = ON ]; then
  desktop=$root/usr/share/applications/yanzhou.desktop
  grep -qx 'Exec=yanzhou' "$desktop" || fail "the desktop entry does not start yanzhou"
  grep -qx 'Icon=yanzhou' "$desktop" || fail "the desktop entry does not name the icon yanzhou"
  grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/yanzhou.svg" || fail "the icon is no SVG"
fi
echo "package_check: $(basename "$deb") is right"
