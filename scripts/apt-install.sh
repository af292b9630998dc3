# Sourced by the installer scripts: installs the Debian packages named that are
# missing, with apt-get as root and through sudo otherwise, so a warm machine
# does no network work at all.
#   install_missing "ROOT_COMMAND" PACKAGE...
# ROOT_COMMAND is what root can run once in this folder when there is no sudo
# (such as "make deps"). Every apt-get is bounded, also while another install
# holds the package lock.

install_missing() {
    local root_command=$1
    shift
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local run=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            cat >&2 <<EOT
error: missing packages: ${missing[*]}
Installing them needs root, and sudo is not available. Have root run this once
in this folder (it installs only what is missing, and builds nothing):
  $root_command
or: apt-get install --no-install-recommends ${missing[*]}
Then run the same command again as yourself.
EOT
            return 1
        fi
        run=(sudo)
    fi
    local start=$SECONDS apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120)
    "${run[@]}" timeout 300 "${apt[@]}" update -qq
    "${run[@]}" timeout 900 "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
    echo "Installed in $((SECONDS - start)) s"
}
