#pragma once
// Printed descriptions of coded fields: the new-vehicle fields of an item, the
// weapon type, the freight modality, the reason for an ICMS relief and the
// ISSQN situation, exigibility and incentive of a service item. The vehicle
// and weapon texts put a hyphen without blanks after the code ("1-ACABADO");
// the others put blanks around the dash ("2 - TERCEIROS").

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/codigosicms.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigosregime.h"
#include "fiscal/codes/codigostributos.h"
#include "fiscal/codes/servicosschemas.h"

namespace pdv {

// Descriptions of enumerated values; a value without one gives an empty text
// (ISSQNcSitTribVazio, and 255 for the relief reason).
std::string TipoOperacaoToDescricao(TpcnTipoOperacao valor);
std::string CondicaoVeiculoToDescricao(TpcnCondicaoVeiculo valor);
std::string TipoArmaToDescricao(TpcnTipoArma valor);
std::string ISSQNcSitTribToDescricao(TpcnISSQNcSitTrib valor);
std::string IndISSToDescricao(TpcnindISS valor);
std::string IndIncentivoToDescricao(TpcnindIncentivo valor);
std::string MotivoDesoneracaoICMSToDescricao(TpcnMotivoDesoneracaoICMS valor);

// Freight modality as printed; from layout 4.00 on the first two read
// "0 - REMETENTE" and "1 - DESTINATARIO".
std::string ModalidadeFreteToDescricao(TpcnModalidadeFrete valor, TpcnVersaoDF versao);

// Descriptions of the vehicle fields held as numbers or text. An input
// outside the layout's codes gives the input (the number in decimal, or the
// text unchanged) joined directly to "NÃO DEFINIDO" or "NÃO DEFINIDA"
// ("7NÃO DEFINIDO"). The colour and fuel texts are read as whole numbers,
// leading zeros allowed ("01" is 1); a text that is no number counts as 0.
std::string RestricaoVeiculoToDescricao(std::int32_t tpRest);
std::string CorDENATRANToDescricao(std::string_view cCorDENATRAN);
std::string EspecieVeiculoToDescricao(std::int32_t espVeic);
std::string TipoVeiculoToDescricao(std::int32_t tpVeic);
std::string CombustivelToDescricao(std::string_view tpComb);
// "R" and "N" exactly (letter case counts); anything else "NÃO DEFINIDA".
std::string VINToDescricao(std::string_view vin);

}  // namespace pdv
