#!/usr/bin/env bash
# Makes the locales the name tests run wine under, into the directory given
# (for LOCPATH): wine takes the ANSI code page from LANG, and these give the
# code pages where names were once mistaken for others: 1252 (Western) and
# 932 (Japanese, whose second bytes may be a backslash).
#   locales.sh DIRECTORY
set -euo pipefail
directory=$1
mkdir -p "$directory"
for locale in en_US ja_JP; do
    [ -d "$directory/$locale.UTF-8" ] && continue
    localedef -i "$locale" -f UTF-8 "$directory/$locale.UTF-8" ||
        { echo "localedef cannot make $locale.UTF-8 (Debian: locales)" >&2; exit 1; }
done
echo "locales are ready in $directory"
