#!/usr/bin/env bash
# Run by CTest: scripts/run and scripts/test, copied into a folder without
# the repository's resources/, stop at once and say what is missing.
set -u
raiz=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/scripts"
cp "$raiz/scripts/run" "$raiz/scripts/test" "$tmp/scripts/"
status=0
for comando in run test; do
  saida=$(bash "$tmp/scripts/$comando" 2>&1 </dev/null)
  codigo=$?
  if [ "$codigo" -eq 0 ] || ! grep -q "^scripts/$comando: resources/.* is missing; the repository is incomplete" <<<"$saida"; then
    echo "scripts/$comando without resources/ (exit $codigo):"
    echo "$saida" | head -5
    status=1
  fi
done
exit $status
