#!/usr/bin/env bash
# Installs every Debian package Talvora needs to build, run and test.
# Packages already present are skipped, so a second run takes seconds.
set -euo pipefail

packages=(
  # build tools
  cmake ninja-build g++ pkg-config ccache git mold
  # libraries
  qt6-base-dev libgl-dev
  # Qt's own translations: its dialogs (files, printing) in Portuguese
  qt6-translations-l10n
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libpq-dev postgresql
  libxml2-dev libssl-dev zlib1g-dev libjpeg-dev libcurl4-openssl-dev
  libqrencode-dev libcups2-dev nlohmann-json3-dev
  # certificates on tokens and smart cards: the PKCS#11 interface and the
  # p11-kit proxy module, the default way to the card makers' modules
  libp11-kit-dev p11-kit p11-kit-modules
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2
  # test tools
  xmlsec1 libxml2-utils poppler-utils zbar-tools xvfb openssl
  # localedef and the pt_BR sources, for the numbers under a Brazilian desktop's locale,
  # and the C library's own messages in Portuguese, as such a desktop shows them
  locales libc-l10n
  # a private print scheduler for the printing tests (tests/support/cups_server.h)
  cups-daemon cups-client
  # a software token (SoftHSM) stands in for the card, pkcs11-tool writes its certificate
  softhsm2 opensc
  clang libclang-rt-14-dev
  # screenshots of the program under a virtual X server (scripts/screenshots.sh),
  # and the tests that end the running program by a signal
  imagemagick xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# The Firebird server package asks for a SYSDBA password; an empty answer
# makes it choose a random one (kept in /etc/firebird/3.0/SYSDBA.password).
# The tests start private servers of their own, so the system's server is
# stopped and disabled after the install (see the end of this script).
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password " | $SUDO debconf-set-selections

# A fresh machine often runs its own package manager at boot (unattended
# upgrades, first-boot set-up). apt waits for the dpkg and list locks up to
# the time-out below instead of failing at once; a download that fails is
# tried once more, since mirrors drop connections now and then.
lock_wait=600
apt_opts=(-q -o "DPkg::Lock::Timeout=${lock_wait}" -o Acquire::Retries=3)

locked() {
  # Another process holds a package-manager lock when apt-get cannot take it
  # at once; apt-get -s takes no lock, so probe the lock files directly.
  local f
  for f in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    [ -e "$f" ] || continue
    if ! $SUDO python3 -c 'import fcntl,sys
f=open(sys.argv[1],"a")
try:
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(1)' "$f" 2>/dev/null; then
      return 0
    fi
  done
  return 1
}

if command -v python3 >/dev/null && locked; then
  echo "install-deps: another package manager holds the lock; waiting up to $((lock_wait / 60)) minutes"
  waited=0
  while locked && [ "$waited" -lt "$lock_wait" ]; do
    sleep 5
    waited=$((waited + 5))
  done
  echo "install-deps: lock free after ${waited} s"
fi

retry() {
  "$@" && return 0
  echo "install-deps: '$*' failed; trying once more in 10 s"
  sleep 10
  "$@"
}

retry $SUDO apt-get "${apt_opts[@]}" update
retry $SUDO apt-get "${apt_opts[@]}" install -y --no-install-recommends "${missing[@]}"

# A server left running on port 3050, or started at the next boot, would
# stand between a shop's settings and the tests' own servers.
if [[ " ${missing[*]} " == *" firebird3.0-server "* ]]; then
  $SUDO service firebird3.0 stop >/dev/null 2>&1 || true
  if command -v systemctl >/dev/null; then $SUDO systemctl disable firebird3.0.service >/dev/null 2>&1 || true; fi
  $SUDO update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
fi
