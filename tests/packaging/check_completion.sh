#!/usr/bin/env bash
# The bash completion of talvor-cli, sourced into this shell and asked as bash asks it:
# commands (the same as --help lists), options, option values and the terminal names of a
# real database, read through the real talvor-cli.
set -euo pipefail
cli="${1:?usage: check_completion.sh PATH-TO-talvor-cli COMPLETION-FILE}"
completion="${2:?usage: check_completion.sh PATH-TO-talvor-cli COMPLETION-FILE}"
export LC_ALL=C.UTF-8

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/config"
d="$work/data"
"$cli" --data-dir "$d" add-terminal --number 1 --name Giriş --ip 127.0.0.1 --port 4370 --log-file "$work/1.txt" >/dev/null
"$cli" --data-dir "$d" add-terminal --number 2 --name "Yemek Salonu" --com Com3 --baud 9600 --log-file "$work/2.txt" >/dev/null
"$cli" --data-dir "$d" add-terminal --number 3 --name "Arka Kapı" --ip 127.0.0.1 --port 4371 --log-file "$work/3.txt" --hidden >/dev/null
# The default data directory, with a terminal of its own.
"$cli" add-terminal --number 9 --name Depo --ip 127.0.0.1 --port 4372 --log-file "$work/9.txt" >/dev/null

# shellcheck source=/dev/null
source "$completion"
[[ "$(complete -p talvor-cli)" == *"-F _talvor_cli"* ]] || { echo "no completion for talvor-cli" >&2; exit 1; }

# Every command of the usage text, in its order; a new command must be completed too.
help_commands="$("$cli" --help | sed -n 's/^  talvor-cli \[--data-dir [^]]*\] \([a-z-]*\).*/\1/p' | uniq | tr '\n' ';')"
help_commands="${help_commands%;}"
[[ -n $help_commands ]] || { echo "no commands found in talvor-cli --help" >&2; exit 1; }

failures=0
# check LABEL EXPECTED WORD... : the words after talvor-cli, the last one the word being
# completed; EXPECTED is the completions, sorted, separated by ";".
check() {
    local label=$1 expected=$2
    shift 2
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _talvor_cli "$cli" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ';')"
    expected="$(tr ';' '\n' <<<"$expected" | LC_ALL=C sort | paste -sd ';')"
    if [[ $got != "$expected" ]]; then
        echo "FAIL $label: got '$got', expected '$expected'" >&2
        failures=$((failures + 1))
    fi
}

names='Arka\ Kapı;Giriş;Yemek\ Salonu'
check "commands" "$help_commands" ""
check "command prefix" "transfer;terminals;test" t
check "command after --data-dir" "backup-users;bells" --data-dir "$d" b
check "personnel sub-commands" "fetch;send" personnel ""
check "key sub-commands" "export;import" key ""
check "key import file" "$d/Database.db" key import "$d/D"
check "names for clock" "$names" --data-dir "$d" clock ""
check "--data-dir after the command" "$names" info --data-dir "$d" ""
check "--data-dir=DIR" "$names" --data-dir = "$d" users ""
check "name prefix with a space" 'Yemek\ Salonu' --data-dir "$d" bells Ye
check "escaped name as typed" 'Arka\ Kapı' --data-dir "$d" test 'Arka\ K'
check "names after --card values" "$names" --data-dir "$d" personnel send --card 1001 ""
check "more names for fetch" "$names" --data-dir "$d" personnel fetch Giriş ""
check "one name for clock" "" --data-dir "$d" clock Giriş ""
check "file after the backup name" "$d/Database.db" --data-dir "$d" backup-users Giriş "$d/Datab"
check "default data directory" "Depo" clock ""
check "no database: nothing" "" --data-dir "$work/none" clock ""
global='--data-dir;--help;--quiet;--verbose;--version'
check "transfer options" "--clear;--jobs;--json;--keep;--only-new;--terminal;$global" transfer --
check "bells options" "--duration;--json;--set;$global" bells Giriş --
check "no --json where it is refused" "$global" init --
check "com ports" "Com1;Com10;Com11;Com12;Com13;Com14;Com15;Com16" add-terminal --com Com1
check "baud after =" "9600;19200;38400;57600;115200" add-terminal --baud = ""
check "log file" "$d/Database.db" add-terminal --log-file "$d/D"
check "export options" "--data-dir;--format;--from;--help;--output;--quiet;--terminal;--to;--verbose;--version" export --
check "export formats" "csv;json;xlsx" export --format ""
check "key import options" "--force;$global" key import --
check "names for --terminal" "$names" --data-dir "$d" export --format csv --terminal ""
check "export output file" "$d/Database.db" export --output "$d/D"
check "option value is no name" "$names" --data-dir "$d" bells --set 08:00 --duration 5 ""
[[ ! -e "$work/none" ]] || { echo "FAIL completing created $work/none" >&2; failures=$((failures + 1)); }

if ((failures > 0)); then
    exit 1
fi
echo "talvor-cli completion: ok"
