#!/usr/bin/env bash
# Builds the Debian packages from the programs already built and reads them back with dpkg-deb:
# names and versions, dependencies on Debian's runtime packages, and which files each holds.
# Usage: deb_test.sh BUILD_DIR VERSION. Skips (77) where dpkg-deb is missing.
set -uo pipefail
build=$1
version=$2
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIPPED: dpkg-deb is missing, so no Debian package can be built or read here"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
declare -A deb=([player]=$scratch/rodir-edozaz_${version}-1_$arch.deb
  [dealer]=$scratch/velmora-dealer_${version}-1_$arch.deb)
for d in "${deb[@]}"; do
  [ -f "$d" ] || { echo "FAIL: cpack made no $(basename "$d"):"; ls "$scratch"; exit 1; }
  dpkg-deb -I "$d" >/dev/null || fail "dpkg-deb cannot read $(basename "$d")"
done

# package | field | what it must hold (a word of the field's list, or ! for must not)
while IFS='|' read -r package field want; do
  value=$(dpkg-deb -f "${deb[$package]}" "$field")
  words=" $(tr ',|' '  ' <<<"$value" | sed 's/([^)]*)//g' | tr -s ' ') "
  case $want in
    '!'*) [[ $words != *" ${want#!} "* ]] || fail "$package's $field holds ${want#!}: $value" ;;
    *) [[ $words == *" $want "* ]] || fail "$package's $field lacks $want: $value" ;;
  esac
done <<EOF
player|Package|rodir-edozaz
player|Version|$version-1
player|Architecture|$arch
player|Section|games
player|Depends|libqt6core6
player|Depends|libqt6gui6
player|Depends|libqt6widgets6
player|Depends|libqt6network6
player|Depends|libqt6svg6
player|Depends|kdegames-card-data-kf5
player|Depends|fonts-liberation2
player|Depends|hicolor-icon-theme
dealer|Package|velmora-dealer
dealer|Version|$version-1
dealer|Architecture|$arch
dealer|Depends|libqt6core6
dealer|Depends|libqt6network6
dealer|Depends|libqt6sql6-sqlite
dealer|Recommends|libqt6sql6-psql
dealer|Depends|!libqt6gui6
dealer|Depends|!libqt6widgets6
dealer|Depends|!kdegames-card-data-kf5
EOF
for p in player dealer; do
  [ -n "$(dpkg-deb -f "${deb[$p]}" Maintainer)" ] || fail "$p has no Maintainer"
  [ "$(dpkg-deb -f "${deb[$p]}" Description | wc -l)" -gt 2 ] ||
    fail "$p has no long description"
done

# Every dependency is a package Debian knows (where apt's lists are there to ask).
if apt-cache show libc6 >/dev/null 2>&1; then
  for p in player dealer; do
    for name in $(dpkg-deb -f "${deb[$p]}" Depends | tr ',|' '\n' | sed 's/(.*)//; s/ //g'); do
      apt-cache show "$name" >/dev/null 2>&1 || fail "$p depends on $name, unknown to apt"
    done
  done
fi

# package | a file it must hold ("!" for one it must not)
while IFS='|' read -r package path; do
  list=$scratch/$package.list
  [ -f "$list" ] || dpkg-deb -c "${deb[$package]}" | awk '{ print $6 }' >"$list"
  case $path in
    '!'*) ! grep -qxF ".${path#!}" "$list" || fail "$package holds ${path#!}" ;;
    *) grep -qxF ".$path" "$list" || fail "$package lacks $path" ;;
  esac
done <<EOF
player|/usr/bin/rodir-edozaz
player|/usr/bin/velmora-client
player|/usr/bin/rodir-edozaz-practice
player|/usr/share/applications/rodir-edozaz.desktop
player|/usr/share/applications/velmora-client.desktop
player|/usr/share/icons/hicolor/scalable/apps/rodir-edozaz.svg
player|/usr/share/icons/hicolor/48x48/apps/rodir-edozaz.png
player|/usr/share/icons/hicolor/256x256/apps/velmora-client.png
player|/usr/share/metainfo/org.tollivane.RodirEdozaz.metainfo.xml
player|/usr/share/man/man1/rodir-edozaz.1.gz
player|/usr/share/man/man1/velmora-client.1.gz
player|!/usr/bin/velmora-dealer
dealer|/usr/bin/velmora-dealer
dealer|/usr/share/man/man1/velmora-dealer.1.gz
dealer|/usr/lib/systemd/system/velmora-dealer.service
dealer|!/usr/bin/rodir-edozaz
EOF

# The dealer's unit runs the packaged program.
exec_start=$(dpkg-deb --fsys-tarfile "${deb[dealer]}" |
  tar -xO ./usr/lib/systemd/system/velmora-dealer.service 2>/dev/null | grep '^ExecStart=')
[ "$exec_start" = 'ExecStart=/usr/bin/velmora-dealer $VELMORA_DEALER_OPTIONS' ] ||
  fail "the packaged unit runs \"$exec_start\""

# Both packages install side by side: no file in both, nothing outside /usr.
for p in player dealer; do
  grep -v '/$' "$scratch/$p.list" | grep -v '^\./usr/' | sed "s/^/FAIL: $p installs outside \/usr: /"
  grep -v '/$' "$scratch/$p.list" | grep -v '^\./usr/' -q && failures=$((failures + 1))
done
both=$(comm -12 <(grep -v '/$' "$scratch/player.list" | sort) \
  <(grep -v '/$' "$scratch/dealer.list" | sort))
[ -z "$both" ] || fail "files in both packages: $both"

# The chat plugins' package, where the plugins are built: each plugin in the folder its client's
# Debian package loads plugins from at start (as the clients' development files name it), needing
# QtCore but nothing of the player program's GUI.
plugins=$scratch/rodir-edozaz-chat-plugins_${version}-1_$arch.deb
declare -A plugin_dir=(
  [weechat]=$(pkg-config --variable=libdir weechat 2>/dev/null)/weechat/plugins
  [hexchat]=$(pkg-config --variable=hexchatlibdir hexchat-plugin 2>/dev/null))
if [ -f "$build/plugins/weechat/velmora.so" ] || [ -f "$build/plugins/hexchat/velmora.so" ]; then
  if [ ! -f "$plugins" ]; then
    fail "cpack made no $(basename "$plugins")"
  else
    [ "$(dpkg-deb -f "$plugins" Package)" = rodir-edozaz-chat-plugins ] ||
      fail "the plugins' package is named $(dpkg-deb -f "$plugins" Package)"
    [ "$(dpkg-deb -f "$plugins" Version)" = "$version-1" ] || fail "the plugins' version"
    depends=$(dpkg-deb -f "$plugins" Depends)
    [[ $depends == *libqt6core6* ]] || fail "the plugins' package lacks libqt6core6: $depends"
    [[ $depends != *libqt6gui6* && $depends != *kdegames* ]] ||
      fail "the plugins' package pulls in the GUI: $depends"
    [[ $(dpkg-deb -f "$plugins" Enhances) == *weechat* ]] || fail "the plugins enhance no weechat"
    dpkg-deb -c "$plugins" | awk '{ print $6 }' >"$scratch/plugins.list"
    for client in weechat hexchat; do
      [ -f "$build/plugins/$client/velmora.so" ] || continue
      dir=${plugin_dir[$client]}
      if [ -z "$dir" ] || [ "$dir" = /weechat/plugins ]; then
        dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/$client/plugins
      fi
      grep -qxF ".$dir/velmora.so" "$scratch/plugins.list" ||
        fail "the plugins' package has no $dir/velmora.so: $(grep velmora "$scratch/plugins.list")"
    done
    for p in player dealer; do
      both=$(comm -12 <(grep -v '/$' "$scratch/$p.list" | sort) \
        <(grep -v '/$' "$scratch/plugins.list" | sort))
      [ -z "$both" ] || fail "files in both $p and the plugins' package: $both"
    done
  fi
fi

# The programs are shipped stripped.
dpkg-deb -x "${deb[player]}" "$scratch/root"
if command -v readelf >/dev/null; then
  readelf -S "$scratch/root/usr/bin/rodir-edozaz" | grep -q '\.debug_info' &&
    fail "rodir-edozaz is shipped with its debugging information"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "$(basename "${deb[player]}") and $(basename "${deb[dealer]}") built and read back"
