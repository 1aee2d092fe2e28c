#pragma once
// The older auxiliary routines of the fiscal layout code: the text filter of
// every XML field written and its reversal for every field read, zero
// filling, a position search, state code conversions and small list and
// text utilities. The namespace pcnAuxiliar also carries the same key and
// document checks as the newer routines (the numeric code of models 62 and
// 99 excepted) so that callers of either name get the same answers.

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/validadoresdfe.h"
#include "platform/strutils.h"  // TiraAcentos, used by the filters below

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

// Exactly `largura` characters: the decimal text of the value (with its
// minus sign) left-filled with zeros, keeping its rightmost characters.
std::string PreencherZerosEsquerda(std::int64_t valor, int largura);

template <typename T>
T SeEntao(bool condicao, T seVerdadeiro, T seFalso) {
    return condicao ? seVerdadeiro : seFalso;
}

bool CodigoZeroUmValido(std::string_view texto);  // exactly "01"
// Whether the value begins with one of the items of a list written as
// "|51|52|" (with "|" inside the value, whether an item follows a "|").
bool ContemPrefixoDaLista(std::string_view valor, std::string_view lista);
// A serialised XML text with one element per line.
std::string QuebrarXMLEmLinhas(std::string_view xml);

namespace pcnAuxiliar {

// The field text made ready for XML content: accents removed when asked,
// the five special characters written as entities ("&" first, so an entity
// already present is escaped again), runs of blanks made single when asked,
// line breaks replaced when asked, and blanks trimmed at both ends.
std::string FiltrarTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha, std::string_view quebraDeLinha);
// The same filter without the entities: the text as the filter would leave
// it to be read back (accents, blanks and line breaks as asked, trimmed).
std::string FiltrarTexto(bool retirarEspacos, std::string_view texto, bool retirarAcentos, bool substituirQuebrasLinha,
                         std::string_view quebraDeLinha);

// 1-based position of sub in texto at or after inicio; 0 when absent.
std::size_t PosEx(std::string_view sub, std::string_view texto, std::size_t inicio = 1);

// Sigla of a state code ("DF" for 90 and 91); empty for anything else.
std::string CodigoUFparaUF(int codigo);
// Code of one of the 27 siglas (exact, upper case); 0 otherwise ("EX" too).
int UFparaCodigoUF(std::string_view sigla);

// Models 59 and 66 have their own layouts; every other model, 62 and 99
// included, has an 8-digit numeric code at 36-43.
std::int64_t ExtrairCodigoChave(std::string_view chave);

using pdv::AAMMValido;
using pdv::CalcularDVChave;
using pdv::ChaveAcessoValida;
using pdv::CNPJouCPFValido;
using pdv::CNPJValido;
using pdv::CodigoMunicipioValido;
using pdv::CodigoNumericoValido;
using pdv::CodigoServicoValido;
using pdv::CodigoUFValido;
using pdv::CompletarTresDigitos;
using pdv::CPFValido;
using pdv::ExtrairCNPJChave;
using pdv::ExtrairCNPJCPFChave;
using pdv::ExtrairDigitoChave;
using pdv::ExtrairModeloChave;
using pdv::ExtrairNumeroChave;
using pdv::ExtrairSerieChave;
using pdv::ExtrairTipoEmissaoChave;
using pdv::ExtrairUFChave;
using pdv::GTINValido;
using pdv::IEValida;
using pdv::InscricaoSUFRAMAValida;
using pdv::LocalizarChaveAcesso;
using pdv::LocalizarSequenciaAnoUF;
using pdv::LocalizarSequenciaTipoUF;
using pdv::ModeloNFRefValido;
using pdv::PrefixoGTINValido;
using pdv::SequenciaAnoUFValida;
using pdv::SequenciaTipoUFValida;
using pdv::SiglaUFValida;
using pdv::TextoNumerico;
using pdv::VerificarCodigoPais;

}  // namespace pcnAuxiliar

// The document writers and readers call these under their plain names.
using pcnAuxiliar::CodigoUFparaUF;
using pcnAuxiliar::FiltrarTextoXML;

}  // namespace pdv
