#!/usr/bin/env bash
# Gives the built core the two network capabilities it needs to create its TUN device and set
# routes, as an installer would, so the application can start it directly without a prompt.
# Does nothing when the file already carries them; otherwise runs setcap, through sudo when
# this shell is not root. A rebuild replaces the file and drops the capabilities again.
set -euo pipefail
core="${1:?usage: grant-core-capabilities.sh <path of the core executable>}"
[ -f "$core" ] || { echo "no core executable at $core" >&2; exit 1; }
setcap="$(command -v setcap || echo /usr/sbin/setcap)"
wanted="cap_net_admin,cap_net_raw+ep"
"$setcap" -q -v "$wanted" "$core" >/dev/null 2>&1 && exit 0
if [ "$(id -u)" -eq 0 ]; then
  "$setcap" "$wanted" "$core"
else
  echo "Granting cap_net_admin and cap_net_raw to $core (sudo asks for your password once)"
  sudo "$setcap" "$wanted" "$core"
fi
"$setcap" -q -v "$wanted" "$core" >/dev/null
