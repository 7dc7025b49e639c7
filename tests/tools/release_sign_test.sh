#!/usr/bin/env bash
# The release tool signs with a throw-away minisign key; Debian's minisign must accept the
# signature, and the manifest must carry the same signature file as base64.
set -euo pipefail
tool="$(realpath "$1")"
command -v minisign >/dev/null || { echo "minisign is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
minisign -G -W -p release.pub -s release.key >/dev/null
mkdir -p tree/bin && printf '#!/bin/sh\n' > tree/bin/tavro-desktop && chmod 755 tree/bin/tavro-desktop
tar -czf tavro-1.2.0.tar.gz -C tree .
printf 'Neu: schnelleres Öffnen\n' > notes.txt

"$tool" --key release.key --version 1.2.0 --url https://updates.tavro.app/p/tavro-1.2.0.tar.gz \
  --package tavro-1.2.0.tar.gz --notes-file notes.txt --pub-date 2026-12-01T10:00:00Z \
  --signature-out sig.minisig --manifest-out manifest.json
minisign -V -q -p release.pub -m tavro-1.2.0.tar.gz -x sig.minisig
grep -q $'^trusted comment: .*\tversion:1.2.0$' sig.minisig
signature_b64="$(base64 -w0 sig.minisig)"
grep -qF "\"signature\":\"$signature_b64\"" manifest.json
grep -qF '"version":"1.2.0"' manifest.json

# Refusals: a bad version and a missing key give exit status 2 and write no manifest.
for bad in "--version 1.2 --key release.key" "--version 1.2.0 --key missing.key"; do
  set +e
  # shellcheck disable=SC2086
  "$tool" $bad --url https://u/p --package tavro-1.2.0.tar.gz --manifest-out bad.json 2>/dev/null
  status=$?
  set -e
  [ "$status" -eq 2 ] && [ ! -e bad.json ] || { echo "refusal failed: $bad"; exit 1; }
done
echo "release tool ok"
