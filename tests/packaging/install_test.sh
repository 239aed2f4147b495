#!/usr/bin/env bash
# Installs the built programs into a scratch prefix and checks what a desktop user gets there:
# the programs and their --help/--version (without a display), desktop entries whose commands
# and icons exist, icons at every size, AppStream metadata, man pages that describe every option,
# and the practice game starting from the installed launcher with nothing of the build tree.
# Usage: install_test.sh BUILD_DIR VERSION. A missing validator skips (77) once all else passed.
set -uo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
missing=()
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

prefix=$scratch/usr
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

programs=(rodir-edozaz velmora-client velmora-dealer)
apps=(rodir-edozaz velmora-client)
sizes=(16 32 48 64 128 256)
expected=(bin/rodir-edozaz-practice share/man/man1/rodir-edozaz-practice.1.gz
  share/metainfo/org.tollivane.RodirEdozaz.metainfo.xml
  share/metainfo/org.tollivane.VelmoraClient.metainfo.xml)
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1.gz"); done
for a in "${apps[@]}"; do
  expected+=("share/applications/$a.desktop" "share/icons/hicolor/scalable/apps/$a.svg")
  for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x$s/apps/$a.png"); done
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for f in bin/rodir-edozaz-practice "${programs[@]/#/bin/}"; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

# Every PNG is a PNG of the size its folder names.
for a in "${apps[@]}"; do
  for s in "${sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${s}x$s/apps/$a.png
    [ -f "$png" ] || continue
    read -r -a b < <(od -An -tu1 -w24 -N24 "$png")
    sig="${b[1]}${b[2]}${b[3]}"  # "PNG"
    w=$(((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19]))
    h=$(((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23]))
    [ "$sig" = "807871" ] && [ "$w" = "$s" ] && [ "$h" = "$s" ] ||
      fail "$png is not a ${s}x$s PNG (${w}x$h)"
  done
done

# Desktop entries: valid, and every command and icon they name is installed.
for a in "${apps[@]}"; do
  entry=$prefix/share/applications/$a.desktop
  [ -f "$entry" ] || continue
  while read -r command; do
    [ -x "$prefix/bin/$command" ] || fail "$a.desktop runs $command, which is not installed"
  done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "$a.desktop shows the icon $icon, which is not installed"
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $a.desktop: $out"
    [ -z "$out" ] || fail "desktop-file-validate $a.desktop says: $out"
  else
    missing+=(desktop-file-validate)
  fi
done
grep -q '^Name=Practice game$' "$prefix/share/applications/rodir-edozaz.desktop" ||
  fail "rodir-edozaz.desktop offers no \"Practice game\""

# AppStream metadata: valid, and each names a desktop entry that is installed.
for meta in "$prefix"/share/metainfo/*.metainfo.xml; do
  id=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$meta")
  [ -n "$id" ] && [ -f "$prefix/share/applications/$id" ] ||
    fail "$(basename "$meta") launches \"$id\", which is not installed"
  grep -q "<release version=\"$version\"" "$meta" ||
    fail "$(basename "$meta") has no release $version"
  if command -v appstreamcli >/dev/null; then
    out=$(appstreamcli validate --no-net --no-color "$meta" 2>&1) ||
      fail "appstreamcli validate $(basename "$meta"): $out"
  else
    missing+=(appstreamcli)
  fi
done

# --help and --version answer without a display; the man page names every option --help shows.
clean_env=(env -i "PATH=/usr/bin:/bin" "HOME=$scratch")
for p in "${programs[@]}"; do
  bin=$prefix/bin/$p
  [ -x "$bin" ] || continue
  out=$("${clean_env[@]}" "$bin" --version 2>&1) || fail "$p --version failed: $out"
  [ "$out" = "$p $version" ] || fail "$p --version says \"$out\", not \"$p $version\""
  help=$("${clean_env[@]}" "$bin" --help 2>&1) || fail "$p --help failed: $help"
  grep -q "^Usage: \(.*/\)\?$p " <<<"$help" || fail "$p --help shows no usage line: $help"
  page=$(gzip -dc "$prefix/share/man/man1/$p.1.gz") || continue
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$page" || fail "the man page of $p misses $option"
  done
  grep -q "^\.TH ${p^^} 1 .*\"Rodir Edozaz $version\"" <<<"$page" ||
    fail "the man page of $p is not headed for version $version"
  if command -v groff >/dev/null; then
    out=$(groff -man -ww -z -Tutf8 <<<"$page" 2>&1)
    [ -z "$out" ] || fail "groff warns about the man page of $p: $out"
  fi
done
out=$("${clean_env[@]}" QT_QPA_PLATFORM=offscreen "$prefix/bin/rodir-edozaz" --no-such-option 2>&1)
[ $? -eq 2 ] || fail "rodir-edozaz accepted --no-such-option: $out"

# The dealer's systemd unit runs the installed program, restarts it on failure as a user of its
# own, and passes systemd's own check.
unit=$prefix/lib/systemd/system/velmora-dealer.service
if [ ! -f "$unit" ]; then
  fail "the dealer's systemd unit is not installed"
else
  expected+=(lib/systemd/system/velmora-dealer.service)
  grep -qx "ExecStart=$prefix/bin/velmora-dealer \$VELMORA_DEALER_OPTIONS" "$unit" ||
    fail "the unit does not run the installed dealer: $(grep ExecStart "$unit")"
  for want in Restart=on-failure DynamicUser=yes "RestartPreventExitStatus=1 2"; do
    grep -qx "$want" "$unit" || fail "the unit lacks $want"
  done
  if command -v systemd-analyze >/dev/null; then
    out=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify: $out"
  else
    missing+=(systemd-analyze)
  fi
fi

# Nothing installed reaches back into the build tree.
if command -v readelf >/dev/null; then
  for p in "${programs[@]}"; do
    readelf -d "$prefix/bin/$p" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build" &&
      fail "the installed $p loads libraries from the build tree"
  done
fi

# The chat plugins, where built: in the clients' plugin folders (relative to the prefix, as the
# build was configured), each a loadable module with its client's entry point, none reaching back
# into the build tree.
for client in weechat hexchat; do
  [ -f "$build/plugins/$client/velmora.so" ] || continue
  dir=$(sed -n "s/^RODIR_${client^^}_PLUGIN_DIR:[A-Z]*=//p" "$build/CMakeCache.txt")
  plugin=$prefix/$dir/velmora.so
  expected+=("$dir/velmora.so")
  [ -n "$dir" ] && [ -f "$plugin" ] || { fail "the $client plugin is not installed"; continue; }
  [[ $dir == */$client/plugins ]] || fail "the $client plugin goes to $dir, not a $client/plugins folder"
  if command -v readelf >/dev/null; then
    symbols=$(readelf --dyn-syms -W "$plugin")
    grep -qE " ${client}_plugin_init\$" <<<"$symbols" ||
      fail "the installed $client plugin does not export ${client}_plugin_init"
    path=$(readelf -d "$plugin" | grep -E 'R(UN)?PATH')
    [ -z "$path" ] || fail "the installed $client plugin adds a library search path: $path"
  fi
done

# The practice game from the installed launcher, run from outside the build tree: the client's
# practice link opens and the player program paints its window; closing the player program
# ends the client too.
run=$scratch/run
mkdir -m 700 "$run" "$scratch/config"
(cd "$scratch" && exec env -i "PATH=/usr/bin:/bin" "HOME=$scratch" "XDG_RUNTIME_DIR=$run" \
  "XDG_CONFIG_HOME=$scratch/config" QT_QPA_PLATFORM=offscreen \
  QT_LOGGING_RULES="rodir.startup.debug=true" "$prefix/bin/rodir-edozaz-practice" \
  >"$scratch/practice.log" 2>&1) &
launcher=$!
started+=("$launcher")
for _ in $(seq 150); do
  grep -q "first paint" "$scratch/practice.log" && break
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "first paint" "$scratch/practice.log" || [ ! -S "$run/velmora-practice-link" ]; then
  fail "the installed practice game did not start: $(cat "$scratch/practice.log")"
else
  player=$(ps -o pid=,comm= --ppid "$launcher" | awk '$2 == "rodir-edozaz" { print $1 }')
  client=$(ps -o pid=,comm= --ppid "$launcher" | awk '$2 == "velmora-client" { print $1 }')
  if [ -z "$player" ] || [ -z "$client" ]; then
    fail "the practice launcher does not run both programs: $(ps -o pid=,args= --ppid "$launcher")"
  else
    started+=("$player" "$client")
    kill "$player"
    for _ in $(seq 50); do
      kill -0 "$client" 2>/dev/null || break
      sleep 0.1
    done
    ! kill -0 "$client" 2>/dev/null || fail "the client outlived the player program"
    ! kill -0 "$launcher" 2>/dev/null || fail "the launcher outlived the player program"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "SKIPPED: everything else passed, but $(printf '%s\n' "${missing[@]}" | sort -u |
    tr '\n' ' ')is missing (bash scripts/install-deps.sh installs it)"
  exit 77
fi
echo "installed into a scratch prefix: ${#expected[@]} files, validators content"
