#pragma once
// The parts of the NF-e INI reader and writer that run after the header
// sections: the items with their taxes, and the closing sections.

#include <cstddef>
#include <string_view>

#include "fiscal/issuing/nfeinitexto.h"
#include "fiscal/nfe/pcnnfe.h"

namespace pdv {

void LerItensINI(const TextoININFe& ini, TNFe& nfe);
void EscreverItensINI(TextoININFe& ini, const TNFe& nfe);

// Totals, transport (trailers, volumes and seals), billing, payments,
// additional information, export, purchase, sugar cane, technical
// responsible.
void LerFechamentoINI(const TextoININFe& ini, TNFe& nfe);
// Total, ISSQNtot, retTrib and Transportador; then the rest, from the
// trailers to procNFe (the authorised parties are written between them).
void EscreverTotaisINI(TextoININFe& ini, const TNFe& nfe);
void EscreverFechamentoINI(TextoININFe& ini, const TNFe& nfe);

// Refuses a list of more entries than numbers of the given width can count.
void ConfereContagemINI(std::size_t quantos, int largura, std::string_view lista);

}  // namespace pdv
