#!/usr/bin/env bash
# Writes tavu-tool's manual page (roff, gzip-compressed) from the program's own --help texts, so
# the page never says something the program does not: the general help, then each command's help
# (and each library action's). Usage: tool-manpage.sh TOOL VERSION OUT.1.gz
set -euo pipefail
tool=$1 version=$2 out=$3

# Help text as a roff block kept as it is: backslashes escaped, and lines that would read as roff
# requests (a leading dot or apostrophe) protected.
verbatim() {
  echo '.nf'
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  echo '.fi'
}

# The name column of a "name<TAB>description" list.
names() { sed -n 's/^  \([a-z][a-z-]*\)\t.*/\1/p'; }

general=$("$tool" --help)
commands=$(names <<<"$general")
[[ -n "$commands" ]] || { echo "tool-manpage.sh: no commands in $tool --help" >&2; exit 1; }

page=$(
  echo ".TH TAVU-TOOL 1 \"\" \"TAVU $version\" \"User Commands\""
  echo '.SH NAME'
  echo 'tavu-tool \- the TAVU DJ program'"'"'s command-line tool: audio devices, decks, library, analysis and the ZUB unit'
  echo '.SH SYNOPSIS'
  echo '.B tavu-tool'
  echo '.I COMMAND'
  echo '[\fIARGS\fR...]'
  echo '.br'
  echo '.B tavu-tool'
  echo '.I COMMAND'
  echo '.B \-\-help'
  echo '.SH DESCRIPTION'
  verbatim <<<"$general"
  echo '.SH COMMANDS'
  for command in $commands; do
    echo ".SS $command"
    "$tool" "$command" --help | verbatim
    if [[ "$command" == library ]]; then
      for action in $("$tool" library help | names); do
        echo ".SS library $action"
        "$tool" library help "$action" | verbatim
      done
    fi
  done
  echo '.SH EXIT STATUS'
  echo '0 when the command did what was asked; otherwise not 0, with the reason on standard error.'
  echo '.SH SEE ALSO'
  echo 'The TAVU manual, zubmanual.pdf, opened by the Help command of the desktop program'
  echo '.BR tavu ;'
  echo 'its chapter "tavu-tool for scripting".'
)
mkdir -p "$(dirname "$out")"
gzip -9n <<<"$page" >"$out.part"
mv "$out.part" "$out"
