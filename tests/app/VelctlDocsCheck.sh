#!/usr/bin/env bash
# velctl's bash completion, as bash runs it on a Tab: commands, options, the choices of words
# that have them, folders where a command takes one. Then the manual pages given after it are
# rendered, and must render without a warning.
# Usage: VelctlDocsCheck.sh COMPLETION MANPAGE...
set -uo pipefail
completion=$1
shift
# shellcheck source=/dev/null
source "$completion"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/backups" && touch "$scratch/backups.txt"
failed=0

expect() {
  local want=$1
  shift
  COMP_WORDS=(velctl "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velctl
  local got="${COMPREPLY[*]}"
  if [[ $got != "$want" ]]; then
    echo "velctl $* <Tab>: got '$got', expected '$want'"
    failed=1
  fi
}

expect "help handheld" h
expect "init add edit delete list agent agent-delay cradle demo" handheld ""
expect "handheld" --data-dir "$scratch" han
expect "--help --json" handheld list --
expect "ask handheld desktop leave" sync --conflict ""
expect "desktop" sync --conflict d
expect "in out" handheld cradle "$scratch" ""
expect "prep" handheld agent "$scratch" p
expect "on" settings require-password on
expect "$scratch/backups" backup --to "$scratch/b"
expect "$scratch/backups $scratch/backups.txt" db dump "$scratch/b"
# Words of the user's own (a title, a text) are not completed.
expect "" handheld add "$scratch" Notes ""
expect "" handheld edit "$scratch" 1 --text ""

for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "$page: $warnings"
    failed=1
  fi
  if ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^SYNOPSIS"; then
    echo "$page: does not render"
    failed=1
  fi
done
exit $failed
