#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 (debootstrap's minbase in a chroot,
# as a new user's machine is) with apt-get, then starts Brindle the way the menu does, asks
# xdg-mime for the .zip program and opens the manual page. Run as root, after ./build.sh package:
#   tools/check_package_in_fresh_debian.sh [build-package/brindle_<version>_amd64.deb]
# Needs debootstrap and network access to the Debian mirror; the base system is kept in
# /tmp/fresh-debian12-base.tar for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build-package/brindle_*_amd64.deb | tail -n 1)}
id=$(sed -n 's/^set(BRINDLE_APP_ID \(.*\))$/\1/p' CMakeLists.txt)
[ "$(id -u)" -eq 0 ] || { echo "needs root (chroot, mount)" >&2; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -q debootstrap >/dev/null

base=/tmp/fresh-debian12-base.tar
if [ ! -f "$base" ]; then
    staging=$(mktemp -d /tmp/fresh-deboot.XXXXXX)
    debootstrap --variant=minbase bookworm "$staging" >/dev/null
    tar -C "$staging" -cf "$base" . && rm -rf "$staging"
fi
root=$(mktemp -d /tmp/fresh-package.XXXXXX)
cleanup() {
    umount -R "$root/dev" 2>/dev/null || true
    umount "$root/proc" "$root/sys" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
chmod 755 "$root" # the system's root folder (the archive may carry a private folder's mode)
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sys "$root/sys"

# In the fresh system: install the package (apt-get fetches its dependencies), plus man and gio, which a
# desktop has. Then, as a user: start Brindle from its menu entry (without a display, on Qt's
# offscreen platform), see it running, end it as logging out does, and ask who opens .zip files.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 /bin/bash -euo pipefail -c "
    apt-get update -q >/dev/null
    apt-get install -y -q /tmp/$(basename "$deb") man-db libglib2.0-bin >/tmp/apt.log 2>&1 || { tail -n 20 /tmp/apt.log; exit 1; }
    grep -E '^(Setting up brindle|[0-9]+ upgraded)' /tmp/apt.log
    useradd -m alex
    su - alex -c '
        export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=\$HOME/.config
        gio launch /usr/share/applications/$id.desktop
        sleep 5
        pgrep -u alex -a brindle
        pkill -TERM -u alex -x brindle
        for tenth in \$(seq 50); do pgrep -u alex -x brindle >/dev/null || break; sleep 0.1; done
        if pgrep -u alex -x brindle >/dev/null; then echo \"brindle still runs 5 s after SIGTERM\"; exit 1; fi
        echo \"brindle ended on SIGTERM within \$((tenth / 10)).\$((tenth % 10)) s\"
        echo \"xdg-mime query default application/zip: \$(xdg-mime query default application/zip)\"
        [ \"\$(xdg-mime query default application/zip)\" = $id.desktop ]
        man brindle-unzip 2>/dev/null | head -n 4
        brindle-unzip --version
    '
"
echo "$(basename "$deb"): installed, started from its menu entry, named by xdg-mime, manual page shown"
