#!/usr/bin/env bash
# Run by CTest: scripts/station sets a station up on free ports in a new
# folder (simulators answering, pdv.ini, the services list, the libraries),
# sets it up again over the settings the station wrote (its own keys kept,
# the simulators' keys renewed) and stops exactly the processes it started.
set -u
raiz=$1
build=$2
tmp=$(mktemp -d)
dir="$tmp/pdv"
falhas=0
falha() {
  echo "FALHA: $*"
  falhas=$((falhas + 1))
}
trap 'bash "$raiz/scripts/station" stop "$dir" >/dev/null 2>&1; rm -rf "$tmp"' EXIT

valor() { sed -n "s/^$2=//p" "$1" | tail -n 1; }
# The value of KEY in [SECTION] of an INI file.
ini() {
  awk -F= -v s="[$2]" -v k="$3" '/^\[/ { dentro = ($0 == s); next } dentro && $1 == k { print substr($0, length(k) + 2) }' "$1"
}
responde() { timeout 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }

confere() {
  local env="$dir/estacao.env"
  [ -f "$env" ] || { falha "sem estacao.env"; return; }
  for chave in PDV_BACKOFFICE_PORT PDV_BACKOFFICE_V2_PORT PDV_SEFAZ_PORT PDV_PRINTER_PORT; do
    porta=$(valor "$env" "$chave")
    case "$porta" in
      '' | 0 | *[!0-9]*) falha "$chave=$porta" ;;
      *) responde "$porta" || falha "$chave $porta não responde" ;;
    esac
  done
  for chave in PDV_BACKOFFICE_CA PDV_SEFAZ_CA PDV_SEFAZ_A1 PDV_SERVICOS; do
    [ -s "$(valor "$env" "$chave")" ] || falha "$chave sem arquivo"
  done
  for lib in libclisitef.so libInterfaceEpsonNF.so; do
    [ "$(stat -c %a "$dir/$lib" 2>/dev/null)" = 755 ] || falha "$lib ausente ou sem modo 0755"
  done
  [ -f "$dir/Schemas/nfe_v4.00.xsd" ] || falha "sem esquemas"
  local p="$dir/pdv.ini"
  [ "$(stat -c %a "$p")" = 600 ] || falha "pdv.ini não é 0600"
  [ "$(ini "$p" RETAGUARDA Porta)" = "$(valor "$env" PDV_BACKOFFICE_PORT)" ] || falha "Porta"
  [ "$(ini "$p" RETAGUARDA PortaV2)" = "$(valor "$env" PDV_BACKOFFICE_V2_PORT)" ] || falha "PortaV2"
  [ "$(ini "$p" RETAGUARDA ArquivoCA)" = "$(valor "$env" PDV_BACKOFFICE_CA)" ] || falha "ArquivoCA da retaguarda"
  [ "$(ini "$p" ESTACAO Impressora)" = "TCP:127.0.0.1:$(valor "$env" PDV_PRINTER_PORT)" ] || falha "Impressora"
  [ "$(ini "$p" NFe Ambiente)" = 1 ] || falha "Ambiente"
  [ "$(ini "$p" NFe IniServicos)" = "$dir/VIRiNFeServicos.ini" ] || falha "IniServicos"
  [ "$(ini "$p" NFe ArquivoCA)" = "$(valor "$env" PDV_SEFAZ_CA)" ] || falha "ArquivoCA da SEFAZ"
  [ "$(ini "$p" NFe Timeout)" -ge 15000 ] 2>/dev/null || falha "Timeout"
  # The services list: SP's NFC-e on the simulator, no address elsewhere.
  local lista="$dir/VIRiNFeServicos.ini"
  ini "$lista" NFCe_SP_H NfeAutorizacao_4.00 | grep -q "^https://127.0.0.1:$(valor "$env" PDV_SEFAZ_PORT)/" ||
    falha "NFCe_SP_H sem o simulador"
  if grep -E '^[A-Za-z]+_[0-9.]+=' "$lista" | grep -v "=https://127.0.0.1:$(valor "$env" PDV_SEFAZ_PORT)/" | grep -q .; then
    falha "serviço fora do simulador"
  fi
}

bash "$raiz/scripts/station" setup "$dir" --build "$build" --free-ports --products 10 >/dev/null || falha "setup"
confere
pids="$(valor "$dir/estacao.env" PDV_BACKOFFICE_PID) $(valor "$dir/estacao.env" PDV_SEFAZ_PID) $(valor "$dir/estacao.env" PDV_PRINTER_PID)"

# The station's own keys survive a new set-up; the old simulators end.
sed -i 's/^NumPdv=.*/NumPdv=7/; s/^\[ESTACAO\]$/[ESTACAO]\nSerial=ABC-123/' "$dir/pdv.ini"
bash "$raiz/scripts/station" setup "$dir" --build "$build" --free-ports --products 10 >/dev/null || falha "segundo setup"
confere
[ "$(ini "$dir/pdv.ini" ESTACAO Serial)" = ABC-123 ] || falha "Serial perdido"
[ "$(ini "$dir/pdv.ini" ESTACAO NumPdv)" = 7 ] || falha "NumPdv trocado"
for pid in $pids; do
  kill -0 "$pid" 2>/dev/null && falha "processo $pid do primeiro setup ainda vivo"
done

pids="$(valor "$dir/estacao.env" PDV_BACKOFFICE_PID) $(valor "$dir/estacao.env" PDV_SEFAZ_PID) $(valor "$dir/estacao.env" PDV_PRINTER_PID)"
bash "$raiz/scripts/station" stop "$dir" || falha "stop"
for pid in $pids; do
  kill -0 "$pid" 2>/dev/null && falha "processo $pid vivo após stop"
done
exit $((falhas > 0))
