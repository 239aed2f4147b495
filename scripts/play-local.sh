#!/usr/bin/env bash
# Starts the chat client with its built-in practice locale (a dealer and three robot players),
# then the player program beside it; closing the player program closes the client too.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)"; chmod 700 "$XDG_RUNTIME_DIR"
fi
# Both programs take the link's socket from here, so the script knows where to wait for it.
export VELMORA_LINK_SOCKET="${VELMORA_LINK_SOCKET:-$XDG_RUNTIME_DIR/velmora-link}"
./build/chat/client/velmora-client --local "$@" &
client=$!
trap 'kill "$client" 2>/dev/null || true; wait "$client" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -S "$VELMORA_LINK_SOCKET" ] && break
  kill -0 "$client" 2>/dev/null || { echo "velmora-client did not start" >&2; exit 1; }
  sleep 0.1
done
./build/player/app/rodir-edozaz
