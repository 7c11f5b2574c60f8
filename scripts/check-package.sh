#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: what it holds, that the
# unpacked programs run on their own libraries with no build tree anywhere, and that the
# desktop entry and the user units are accepted by their validators.
# Usage: bash scripts/check-package.sh [extra cmake -D options for the package build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/simulator.sh
. "$root/scripts/simulator.sh"

failures=0
fail() {
  echo "check-package: HATA: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "check-package: tamam: $*"; }

deb="$(bash "$root/scripts/package.sh" "$@" | tail -n 1)"
if [ ! -f "$deb" ]; then
  echo "check-package: paket oluşturulamadı" >&2
  exit 1
fi
echo "check-package: $deb"

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  stop_simulator
  rm -rf "$work"
}
trap cleanup EXIT

# --- control fields -------------------------------------------------------------------
for field in Package Version Architecture Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "kontrol alanı boş: $field"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for d in libqt6core6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite qt6-translations-l10n libsodium23 libstdc++6 libc6 \
  fonts-liberation2 libqt6svg6; do
  case ", $depends," in
    *", $d "* | *", $d,"*) ;;
    *) fail "Depends içinde $d yok: $depends" ;;
  esac
done
# Names are drawn from our own glyphs: no font package is needed for them.
case ", $depends," in
  *fonts-unifont* | *fonts-dejavu-core*) fail "Depends isimler için yazı tipi istiyor: $depends" ;;
esac
ok "kontrol alanları (Depends: $depends)"

# --- file list ------------------------------------------------------------------------
libdir_rel="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/talvor"
# A link is listed as "NAME -> TARGET": its own name is what the package holds.
dpkg -c "$deb" | awk '{ print ($(NF - 1) == "->") ? $(NF - 2) : $NF }' | sed 's|^\./|/|' >"$work/files"
# The shared libraries by their soname (libNAME.so.MAJOR, a link to the versioned file).
libraries=(automation quorvil vordek vordek_widgets lumetra nestrel)
expected=(
  /usr/bin/talvor /usr/bin/talvor-cli /usr/bin/talvor-sim
  /usr/share/applications/talvor.desktop
  /usr/share/metainfo/org.example.talvor.metainfo.xml
  /usr/share/bash-completion/completions/talvor-cli
  /usr/share/icons/hicolor/scalable/apps/talvor.svg
  /usr/share/man/man1/talvor.1.gz /usr/share/man/man1/talvor-cli.1.gz /usr/share/man/man1/talvor-sim.1.gz
  /usr/share/man/tr/man1/talvor.1.gz /usr/share/man/tr/man1/talvor-cli.1.gz /usr/share/man/tr/man1/talvor-sim.1.gz
  /usr/lib/systemd/user/talvor-transfer.service /usr/lib/systemd/user/talvor-transfer.timer
  /usr/share/doc/talvor/copyright /usr/share/doc/talvor/changelog.gz
  /usr/share/lintian/overrides/talvor
)
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || fail "pakette yok: $f"
done
for l in "${libraries[@]}"; do
  grep -qE "^/$libdir_rel/lib$l\.so\.[0-9]+\$" "$work/files" || fail "pakette yok: /$libdir_rel/lib$l.so.N"
  # The unversioned name is for linking against, which needs headers the package leaves out.
  if grep -qxF "/$libdir_rel/lib$l.so" "$work/files"; then
    fail "pakette olmaması gereken: /$libdir_rel/lib$l.so"
  fi
done
# Tests, benchmarks, fuzz targets, static libraries and headers stay out, and nothing runs
# at install or removal (a postrm would leave the package half-removed after dpkg -r).
if grep -E '/(test_|bench_|fuzz_)[^/]*$|\.a$|/include/' "$work/files" >"$work/unwanted"; then
  fail "pakette olmaması gerekenler: $(tr '\n' ' ' <"$work/unwanted")"
fi
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(pre|post)(inst|rm)$' >"$work/scripts" \
  && fail "pakette kurulum betiği var: $(tr '\n' ' ' <"$work/scripts")"
ok "dosya listesi ($(grep -cv '/$' "$work/files") girdi)"

# --- unpacked: the programs use only the tree they came in ----------------------------
u="$work/unpacked"
dpkg -x "$deb" "$u"
libdir="$u/$libdir_rel"
for link in "$libdir"/*.so.*; do
  [ -L "$link" ] || continue
  target="$(readlink -f "$link")"
  soname="$(readelf -d "$target" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [ "$(dirname "$target")" = "$(readlink -f "$libdir")" ] && [ -f "$target" ] \
    || fail "$(basename "$link"): bağlantı paketteki bir dosyaya gitmiyor"
  [ "$soname" = "$(basename "$link")" ] || fail "$(basename "$link"): SONAME '$soname'"
done
for elf in "$u"/usr/bin/* "$libdir"/*.so*; do
  [ -L "$elf" ] && continue
  runpath="$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
  if readelf -d "$elf" | grep -q '(RPATH)'; then
    fail "$(basename "$elf"): RPATH yerine RUNPATH beklenirdi"
  fi
  case "$elf" in
    "$u"/usr/bin/*) want="\$ORIGIN/../${libdir_rel#usr/}" ;;
    *) want='$ORIGIN' ;;
  esac
  [ "$runpath" = "$want" ] || fail "$(basename "$elf"): RUNPATH '$runpath', beklenen '$want'"
  # Each of our libraries it needs must come from the unpacked tree, nothing may be missing.
  env -u LD_LIBRARY_PATH ldd "$elf" >"$work/ldd" 2>&1 || fail "ldd $(basename "$elf") başarısız"
  if grep -q 'not found' "$work/ldd"; then
    fail "$(basename "$elf"): bulunamayan kitaplık: $(grep 'not found' "$work/ldd" | tr -s ' \t' ' ')"
  fi
  for ours in "$libdir"/*.so*; do
    name="$(basename "$ours")"
    line="$(grep -F "$name =>" "$work/ldd" || true)"
    if [ -n "$line" ]; then
      resolved="$(echo "$line" | awk '{print $3}')"
      [ "$(readlink -f "$resolved")" = "$(readlink -f "$ours")" ] \
        || fail "$(basename "$elf"): $name paketin dışından geliyor: $resolved"
    fi
  done
done
ok "RUNPATH ve ldd: kitaplıklar $libdir içinden"

# A clean environment: no build tree on PATH or LD_LIBRARY_PATH, the user's own
# default data directory (as the timer runs it) inside the temporary directory.
mkdir -p "$work/home" "$work/config" "$work/data"
clean=(env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work")
records=25
start_simulator "$work" "${clean[@]}" "$u/usr/bin/talvor-sim" --listen 127.0.0.1:0 --generate-logs "$records"
port="$sim_port"
if [ -z "$port" ]; then
  cat "$work/sim.err" >&2 || true
  fail "paketteki talvor-sim başlamadı"
else
  cli=("${clean[@]}" "$u/usr/bin/talvor-cli")
  log="$work/terminal1.txt"
  run() {
    local rc=0
    "$@" >"$work/out" 2>"$work/err" || rc=$?
    echo "$rc"
  }
  rc="$(run "${cli[@]}" init)"
  [ "$rc" = 0 ] || fail "talvor-cli init çıkış kodu $rc: $(cat "$work/err")"
  [ -f "$work/data/talvor/Database.db" ] || fail "varsayılan veri dizininde Database.db yok"
  rc="$(run "${cli[@]}" add-terminal --number 1 --name "Giriş" --ip 127.0.0.1 --port "$port" --log-file "$log")"
  [ "$rc" = 0 ] || fail "talvor-cli add-terminal çıkış kodu $rc: $(cat "$work/err")"
  rc="$(run "${cli[@]}" transfer --keep)"
  [ "$rc" = 0 ] || fail "talvor-cli transfer çıkış kodu $rc: $(cat "$work/out" "$work/err")"
  grep -q "^Giriş	" "$work/out" || fail "transfer çıktısında cihaz satırı yok: $(cat "$work/out")"
  lines="$(wc -l <"$log" 2>/dev/null || echo 0)"
  [ "$lines" = "$records" ] || fail "kayıt dosyasında $lines satır, beklenen $records"
  ls "$work/data/talvor/"*Yedek.bak >/dev/null 2>&1 || fail "aylık yedek dosyası yazılmadı"
  ok "paketten talvor-sim, talvor-cli init / add-terminal / transfer ($lines kayıt)"
fi
rc=0
"${clean[@]}" "$u/usr/bin/talvor" --help >"$work/out" 2>&1 || rc=$?
[ "$rc" = 0 ] && grep -q '^Kullanım: talvor' "$work/out" || fail "paketteki talvor --help: $rc $(cat "$work/out")"

# The installed completion, on the unpacked talvor-cli.
if "${clean[@]}" bash "$root/tests/packaging/check_completion.sh" "$u/usr/bin/talvor-cli" \
  "$u/usr/share/bash-completion/completions/talvor-cli" >"$work/completion" 2>&1; then
  ok "bash tamamlama"
else
  fail "bash tamamlama: $(cat "$work/completion")"
fi

# --- desktop entry, icon, man pages -------------------------------------------------------
desktop="$u/usr/share/applications/talvor.desktop"
if desktop-file-validate "$desktop" >"$work/dfv" 2>&1; then
  ok "desktop-file-validate"
else
  fail "desktop-file-validate: $(cat "$work/dfv")"
fi
grep -qx 'Name=Talvor' "$desktop" || fail "menü girdisinin adı Talvor değil"
grep -q '^Keywords\[tr\]=.' "$desktop" || fail "menü girdisinde Türkçe anahtar sözcük (Keywords[tr]) yok"
# The software centres' entry: valid (no network in CI), naming this menu entry and the
# package's version as its newest release.
metainfo="$u/usr/share/metainfo/org.example.talvor.metainfo.xml"
if appstreamcli validate --no-net --pedantic "$metainfo" >"$work/asv" 2>&1; then
  ok "appstreamcli validate"
else
  fail "appstreamcli validate: $(cat "$work/asv")"
fi
grep -qF '<launchable type="desktop-id">talvor.desktop</launchable>' "$metainfo" \
  || fail "metainfo talvor.desktop'u başlatmıyor"
version="$(dpkg-deb -f "$deb" Version)"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo'da $version sürümü yok"
grep -q '<summary xml:lang="tr">' "$metainfo" || fail "metainfo'da Türkçe özet yok"
grep -qx 'Exec=talvor' "$desktop" || fail "menü girdisi talvor'u çalıştırmıyor"
grep -qx 'Icon=talvor' "$desktop" || fail "menü girdisinin simgesi talvor değil"
file -b "$u/usr/share/icons/hicolor/scalable/apps/talvor.svg" | grep -q 'SVG' || fail "simge SVG değil"
for page in "$u"/usr/share/man/man1/*.1.gz "$u"/usr/share/man/tr/man1/*.1.gz; do
  gzip -t "$page" || fail "bozuk man sayfası: $page"
  if command -v man >/dev/null && command -v groff >/dev/null; then
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  fi
done
ok "menü girdisi, simge, man sayfaları"

# --- user units -------------------------------------------------------------------------
units="$u/usr/lib/systemd/user"
service="$units/talvor-transfer.service"
timer="$units/talvor-transfer.timer"
grep -qx 'Type=oneshot' "$service" || fail "servis oneshot değil"
grep -qx 'ExecStart=/usr/bin/talvor-cli transfer --only-new' "$service" || fail "servis /usr/bin/talvor-cli transfer --only-new çalıştırmıyor"
grep -q '^OnCalendar=' "$timer" || fail "zamanlayıcıda OnCalendar yok"
grep -qx 'Persistent=true' "$timer" || fail "zamanlayıcı Persistent değil"
grep -qx 'WantedBy=timers.target' "$timer" || fail "zamanlayıcı timers.target'a bağlı değil"
# systemd-analyze checks that ExecStart exists on this machine, where the package is not
# installed: verify a copy that points at the unpacked program, with the man pages of the
# package for Documentation=. An unknown key is only a warning to it, so any output fails.
mkdir -p "$work/units"
sed "s|^ExecStart=/usr/bin/|ExecStart=$u/usr/bin/|" "$service" >"$work/units/talvor-transfer.service"
cp "$timer" "$work/units/"
if (cd "$work/units" && env XDG_RUNTIME_DIR="$work" MANPATH="$u/usr/share/man" \
  systemd-analyze --user verify talvor-transfer.service talvor-transfer.timer) >"$work/sav" 2>&1 \
  && [ ! -s "$work/sav" ]; then
  ok "systemd-analyze verify"
else
  fail "systemd-analyze verify: $(cat "$work/sav")"
fi

# --- lintian: any error or warning fails; the pedantic and informational tags are shown --
# (run as root it says so first; that line is not about the package.)
if lintian --pedantic --info --tag-display-limit 0 --fail-on error,warning "$deb" >"$work/lintian" 2>&1; then
  ok "lintian"
else
  fail "lintian:"
fi
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/  /' || true

if [ "$failures" -gt 0 ]; then
  echo "check-package: $failures denetim başarısız" >&2
  exit 1
fi
echo "check-package: paket denetimi geçti"
