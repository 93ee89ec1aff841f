# Sourced by scripts/setup, scripts/test and scripts/package.
#
# apt_install PACKAGE...: installs from Debian those of the packages that are
# not installed yet, running apt-get update first; does nothing when all are.
# "nodejs" and "npm" count as there when their commands are on PATH.
apt_install() {
  local missing=() p
  for p in "$@"; do
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0

  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
