#!/usr/bin/env bash
# Makes the Debian package from the test build (already built, so cpack only packs), installs
# it with apt as a user of the package would, starts the installed program offscreen with
# --version, and removes the package again. Run as root on a machine where vantrel is not
# installed otherwise.
#   bash scripts/deb-check.sh [BUILD_DIR]   (default build-tests)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
dir=${1:-$root/build-tests}
dir=$(cd "$dir" && pwd)
[ -f "$dir/CPackConfig.cmake" ] || { echo "deb-check: no configured build in $dir" >&2; exit 1; }
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/vantrel_*.deb | head -1)
echo "deb-check: $deb"
dpkg-deb --field "$deb" Depends
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
trap 'apt-get remove -y -qq vantrel >/dev/null 2>&1 || true' EXIT
for path in /usr/bin/vantrel /usr/share/applications/vantrel.desktop \
            /usr/share/icons/hicolor/scalable/apps/vantrel.svg /usr/share/vantrel/help/index.html; do
  [ -e "$path" ] || { echo "deb-check: the package did not install $path" >&2; exit 1; }
done
version=$(QT_QPA_PLATFORM=offscreen HOME=$(mktemp -d) /usr/bin/vantrel --version)
echo "deb-check: installed program says: $version"
[[ $version == vantrel\ * ]] || exit 1
apt-get remove -y -qq vantrel >/dev/null
trap - EXIT
if [ -e /usr/bin/vantrel ] || dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q installed; then
  echo "deb-check: removing the package left it installed" >&2
  exit 1
fi
echo "deb-check: installed, started and removed cleanly"
