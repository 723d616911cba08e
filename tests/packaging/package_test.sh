#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build,
# holding the application, the core and its modules and the desktop files
# but no test or benchmark binary, with valid desktop and AppStream data,
# and starting from its extracted tree alone to the first page of a new
# user: the onboarding, whose consent step leads to the SMS login.
#   package_test.sh <build folder> <version>
set -u
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "0 passed, 1 failed"; exit 1; }
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }

for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/confera_${version}_amd64.deb"
[ -f "$deb" ] || { ls -l "$work/out"; cat "$work/cpack.log"; fail "no $(basename "$deb")"; }
ok "package built: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/confera /usr/lib/confera/libcf_core.so /usr/lib/confera/libcf_core_convert.so \
    /usr/lib/confera/libcf_core_media.so /usr/lib/confera/libcf_core_microphone.so \
    /usr/share/applications/confera.desktop /usr/share/metainfo/cn.confera.Confera.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/confera.svg /usr/share/icons/hicolor/48x48/apps/confera.png \
    /usr/share/icons/hicolor/256x256/apps/confera.png; do
    grep -qx "$file" "$work/contents" || { cat "$work/contents"; fail "$file is not in the package"; }
done
if grep -E '_test$|_bench$|_fuzzer$|flow_driver|/tests?/|/bench/' "$work/contents"; then
    fail "test or benchmark files are in the package"
fi
ok "contents: the application, the core and its three modules, no test or benchmark binaries"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libsqlcipher libavformat libpoppler-cpp libtesseract fonts-noto-cjk; do
    grep -q "$library" <<<"$depends" || fail "the dependencies lack $library"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
ok "dependencies read from the linked libraries, version $version"

root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
desktop-file-validate "$root/usr/share/applications/confera.desktop" || fail "the desktop entry is not valid"
grep -qx 'StartupWMClass=Confera' "$root/usr/share/applications/confera.desktop" || fail "no StartupWMClass=Confera"
appstreamcli validate --no-net "$root/usr/share/metainfo/cn.confera.Confera.metainfo.xml" \
    || fail "the AppStream metainfo is not valid"
grep -q "release version=\"$version\"" "$root/usr/share/metainfo/cn.confera.Confera.metainfo.xml" \
    || fail "the metainfo names another release"
ok "desktop entry and metainfo valid"

# Nothing outside the extracted tree may supply the core: no variable, no
# library path, a working folder of its own.
run() { env -u CF_TEST_MODE -u CORE_NATIVE_LIB_DIR -u LD_LIBRARY_PATH "$@"; }
[ "$(run "$root/usr/bin/confera" --version)" = "confera $version" ] || fail "--version does not print \"confera $version\""
run "$root/usr/bin/confera" --help | grep -q "CORE_NATIVE_LIB_DIR" || fail "--help does not name the environment"
ok "--version and --help"

for module in "$root"/usr/lib/confera/*.so; do
    if ldd "$module" | grep -q "not found"; then ldd "$module"; fail "$(basename "$module") lacks a library"; fi
done
mkdir -p "$work/cwd" "$work/appdata"
(cd "$work/cwd" && run APPDATA="$work/appdata" CF_LOG_LEVEL=debug CF_CORE_NO_SECRET_SERVICE=1 CF_CORE_NO_MICROPHONE=1 \
    QT_QPA_PLATFORM=offscreen timeout 60 "$root/usr/bin/confera" >"$work/run.out" 2>&1) &
pid=$!
log="$work/appdata/Confera/logs/client-ui.log"
for _ in $(seq 1 300); do
    grep -q "authInit: onboarded 已读，authInit 完成" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
alive=0
kill -0 "$pid" 2>/dev/null && alive=1
pkill -TERM -P "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
[ "$alive" -eq 1 ] || { cat "$work/run.out"; fail "the extracted application ended early"; }
grep -q "ConferaApi.init 成功" "$log" || { cat "$work/run.out"; fail "the core was not opened from the extracted tree"; }
grep -q "redirect from=/onboarding authed=false onboarded=false" "$log" \
    || { cat "$log"; fail "the onboarding and its login were not reached"; }
if grep -E "bootstrap.*失败|\[ERROR\]" "$log"; then fail "the start logged an error"; fi
[ ! -e "$work/appdata/Confera/logs/crash.log" ] || { cat "$work/appdata/Confera/logs/crash.log"; fail "a crash was logged"; }
ok "the extracted application starts to the onboarding and its login with the core from lib/confera"
echo "$passed passed, 0 failed"
