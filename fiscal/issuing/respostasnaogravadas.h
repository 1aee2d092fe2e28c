#pragma once
// SEFAZ's answers the disk did not take: the issuing, the cancellation and
// the voiding keep each in the record of the operations to finish, to be
// written later (TEventosNFCe::ConcluiRespostasPendentes), and tell the
// operator it is not stored yet.

#include "fiscal/issuing/virinfe.h"
#include "platform/status.h"
#include "store/operacoespendentes.h"

#include <string>

namespace pdv {

// Keeps in the record of the operations to finish (registro) SEFAZ's
// answers whose durable write failed since the component was last asked
// (TVIRiDFe::GravacoesFalhas): the nfeProc of an authorised document, a
// procEventoNFe or a ProcInutNFe (stored under chaveInutilizacao), each
// with its text. What the operator is told of the other failed writes goes
// into outras (the first one's kind and cause, TGravacaoFalha::Texto; each
// path in the log). Ok with an empty text when no answer failed;
// otherwise what the operator is told, one short line (what is not stored
// yet, the cause and what to do: the first answer's TGravacaoFalha::Texto,
// the words of any file of its kind that the disk did not take), with Ok
// when every one was kept, Failure when one could not be kept either (the
// detail in the log): the look for missing files then finishes it from
// SEFAZ (TVerificacaoArquivos).
Status GuardaRespostasNaoGravadas(TVIRiNFe& nfe, TOperacoesPendentes registro, std::string& outras,
                                  const std::string& chaveInutilizacao = "");
// What SEFAZ registered, then the file the station did not store of it and
// why, as one sentence: "Cupom 5 autorizado; não foi possível gravar o XML
// da NFC-e: Disco cheio: libere espaço no disco …". The station writes that
// file itself later, so the cause's "e tente de novo" is left out: trying
// the operation again is not what the cashier is to do.
std::string RegistradoComAviso(const std::string& registrado, std::string aviso);
// The same before an operation, for what earlier ones left untaken: their
// answers kept, the rest only logged, so the operation sees only its own.
void GuardaRespostasAnteriores(TVIRiNFe& nfe, TOperacoesPendentes registro);

}  // namespace pdv
