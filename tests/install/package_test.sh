#!/bin/sh
# package_test.sh BUILD_DIR VERSION SCRIPT: builds the Debian package from BUILD_DIR, checks
# what it declares and holds, unpacks it into a throwaway root and runs the installed programs
# from there with an empty environment: no variable tells them where their content is.
set -eu
build=$1 version=$2 script=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/out/quillmark_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

# The libraries and the fonts are declared, and each is one that this machine has, as apt
# would install it on a room's machines.
depends=$(dpkg-deb -f "$deb" Depends)
for need in fonts-dejavu-core libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libpng16-16 libfribidi0 \
            libqrencode4; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$need\\( \\|\$\\)" || fail "Depends lacks $need: $depends"
done
echo "$depends" | tr ',' '\n' | while IFS= read -r dep; do
  found=no
  for alternative in $(echo "$dep" | sed 's/([^)]*)//g; s/|/ /g'); do
    dpkg-query -W -f='${Status}' "$alternative" 2>/dev/null | grep -q "install ok installed" && found=yes
  done
  [ "$found" = yes ] || fail "this machine lacks the dependency$dep"
done

# Arabic is drawn without Noto too, so it is only recommended.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "$recommends" | tr ',' '\n' | grep -q "^ *fonts-noto-core\$" || fail "Recommends lacks fonts-noto-core: $recommends"
echo "$depends" | grep -q fonts-noto-core && fail "fonts-noto-core is a hard dependency: $depends"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for path in ./usr/bin/quillmark ./usr/bin/quillmark-cli ./usr/share/quillmark/levels/levels.txt \
            ./usr/share/quillmark/bank/en.txt ./usr/share/quillmark/bank/ar.txt \
            ./usr/share/quillmark/web/index.html ./usr/share/quillmark/web/app.js \
            ./usr/share/applications/example.quillmark.Quillmark.desktop \
            ./usr/share/metainfo/example.quillmark.Quillmark.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/quillmark.svg \
            ./usr/share/icons/hicolor/48x48/apps/quillmark.png \
            ./usr/share/doc/quillmark/copyright \
            ./usr/share/man/man6/quillmark.6.gz ./usr/share/man/man1/quillmark-cli.1.gz; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done

root=$work/root
dpkg -x "$deb" "$root"
run() { env -i PATH=/usr/bin:/bin HOME="$work/home" LC_ALL=C.UTF-8 "$@"; }
[ "$(run "$root/usr/bin/quillmark" --version)" = "quillmark $version" ] || fail "quillmark --version: $(run "$root/usr/bin/quillmark" --version)"
[ "$(run "$root/usr/bin/quillmark-cli" --version)" = "quillmark-cli $version" ] || fail "quillmark-cli --version"
run "$root/usr/bin/quillmark" --headless --script "$script" --seed 1 || fail "the level script failed"
# Its content came from the package, and its data folder and log from the home folder.
log=$work/home/.local/share/Quillmark/quillmark.log
grep -q "content from $root/usr/share/quillmark\$" "$log" || fail "content not from the package: $(cat "$log")"
appstreamcli validate-tree --no-net "$root/usr" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "the installed metadata does not validate"; }
echo "$(basename "$deb") installs and runs: $depends"
