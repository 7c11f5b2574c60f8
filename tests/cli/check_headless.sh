#!/usr/bin/env bash
# talvor-cli must run where there is no display: no Qt Gui or Widgets among the
# libraries it loads, and --help works with no display and no platform plugin named.
set -euo pipefail
cli="${1:?usage: check_headless.sh PATH-TO-talvor-cli}"

libs="$(ldd "$cli")"
echo "$libs"
if grep -E 'libQt6(Gui|Widgets)' <<<"$libs"; then
    echo "talvor-cli loads a display library (above)" >&2
    exit 1
fi
# ldd prints "not found" for a library it cannot resolve; the check above would then prove nothing.
if grep -q 'not found' <<<"$libs"; then
    echo "ldd could not resolve every library of talvor-cli" >&2
    exit 1
fi

out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$cli" --help)"
if [[ -z "$out" ]]; then
    echo "talvor-cli --help printed nothing" >&2
    exit 1
fi
echo "talvor-cli --help without a display: ok"
