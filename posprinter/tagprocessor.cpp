/*
 * Expands bracketed tags in a text: a left-to-right scan copies the plain stretches and puts in
 * place of each registered tag what an event handler answers. Names are registered beforehand in
 * lower case with brackets, because the scan looks them up by exact match. A block tag takes the
 * text up to its closing tag, and that content goes through the same expansion before the block
 * handler gets it, so decoding and block translation call each other. Nivel counts the depth of
 * that recursion and keeps inner pieces from being announced separately.
 */
#include "posprinter/tagprocessor.h"

#include "platform/strutils.h"

namespace pdv {

void TVIRiTag::SetNome(std::string_view nome) {
    std::string n = LowerCase(Trim(nome));
    // The empty test must come first, as front() needs a character; a blank name ends up as "<>".
    if (n.empty() || n.front() != '<')
        n.insert(n.begin(), '<');
    if (n.back() != '>')
        n.push_back('>');
    nome_ = std::move(n);
}

void TVIRiTags::Insert(std::size_t i, std::unique_ptr<TVIRiTag> tag) {
    if (i > items_.size())
        i = items_.size();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(tag));
}

TVIRiTag& TVIRiTags::Add(std::unique_ptr<TVIRiTag> tag) {
    items_.push_back(std::move(tag));
    items_.back()->Ordem = static_cast<int>(items_.size());
    return *items_.back();
}

const TVIRiTag* TVIRiTags::AcharTag(std::string_view nome) const {
    // Only the case is folded here, unlike in SetNome: "<N>" finds "<n>", but "N" finds nothing.
    const std::string n = LowerCase(nome);
    for (const auto& t : items_) {
        if (t->Nome() == n)
            return t.get();
    }
    return nullptr;
}

void TVIRiTagProcessor::AdicionarTags(const std::vector<std::string_view>& nomes,
                                      const std::vector<std::string_view>& ajudas, bool bloco) {
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        TVIRiTag& t = Tags.NovaTag();
        t.SetNome(nomes[i]);
        if (i < ajudas.size())
            t.SetAjuda(ajudas[i]);
        t.Bloco = bloco;
    }
}

namespace {

// The next tag at or after `from` (0-based): the last '<' before the first
// '>' that follows a '<'. Returns npos when there is none.
std::size_t AcharProximaTag(std::string_view s, std::size_t from, std::string& tag) {
    std::size_t lt = s.find('<', from);
    if (lt == std::string_view::npos)
        return lt;
    const std::size_t gt = s.find('>', lt + 1);
    if (gt == std::string_view::npos)
        return gt;
    // In "a < b <n>" the first '<' is at 2 and the '>' at 8; the loop moves lt to 6, so the tag is
    // "<n>" and the lone '<' stays text.
    for (std::size_t inner = s.find('<', lt + 1); inner != std::string_view::npos && inner < gt;
         inner = s.find('<', lt + 1)) {
        lt = inner;
    }
    tag = LowerCase(s.substr(lt, gt - lt + 1));
    return lt;
}

}  // namespace

void TVIRiTagProcessor::AdicionarResultado(std::string& result, std::string_view piece) {
    if (piece.empty())
        return;
    result.append(piece);
    // The outermost decode runs at level 1. Inner pieces come back inside their block's piece, so
    // announcing them too would report them twice.
    if (Nivel <= 1 && OnProcessarTrecho)
        OnProcessarTrecho(std::string(piece));
}

std::string TVIRiTagProcessor::DecodificarTagsFormatacao(std::string_view s) {
    std::string result;
    DecodificarTagsFormatacao(s, result);
    return result;
}

void TVIRiTagProcessor::DecodificarTagsFormatacao(std::string_view s, std::string& result) {
    result.clear();
    if (!TraduzirTags) {
        result.assign(s);
        return;
    }
    // The destructor lowers Nivel even when a handler throws; otherwise later calls would seem
    // nested and OnProcessarTrecho would stay silent.
    struct NivelGuard {
        int& n;
        explicit NivelGuard(int& v) : n(v) { ++n; }
        ~NivelGuard() { --n; }
    } guard(Nivel);

    // The commands a tag becomes are about as long as the tag: the text's
    // size spares a receipt's bytes from being moved each time they grow.
    result.reserve(s.size());
    std::size_t consumed = 0;  // bytes of s already handled
    std::string tag;
    std::size_t p = AcharProximaTag(s, 0, tag);
    while (p != std::string_view::npos) {
        AdicionarResultado(result, s.substr(consumed, p - consumed));
        std::size_t len = tag.size();
        std::string piece;
        const TVIRiTag* reg = Tags.AcharTag(tag);
        if (reg == nullptr) {
            piece = tag;
        } else if (!reg->Bloco) {
            piece = TraduzirTag(tag);
        } else {
            const std::string fecha = "</" + tag.substr(1);
            std::string t2;
            std::size_t e = AcharProximaTag(s, p + len, t2);
            while (e != std::string_view::npos && t2 != fecha)
                e = AcharProximaTag(s, e + t2.size(), t2);
            // With no closing tag, piece stays empty and len covers only the opening tag: that tag
            // vanishes and the rest is scanned as ordinary text.
            if (e != std::string_view::npos) {
                const std::string conteudo(s.substr(p + len, e - (p + len)));
                piece = TraduzirTagBloco(tag, conteudo);
                // For "<ce>AB</ce>" at p = 0, e is 6 and the closing tag has 5 bytes, so len is 11
                // and the scan resumes after the block.
                len = e - p + fecha.size();
            }
        }
        AdicionarResultado(result, piece);
        consumed = p + len;
        p = AcharProximaTag(s, consumed, tag);
    }
    AdicionarResultado(result, s.substr(consumed));
}

std::string TVIRiTagProcessor::TraduzirTag(const std::string& tag) {
    std::string result;
    if (tag.empty() || IgnorarTags || !OnTraduzirTag)
        return result;
    OnTraduzirTag(tag, result);
    return result;
}

std::string TVIRiTagProcessor::TraduzirTagBloco(const std::string& tag, const std::string& conteudo) {
    // The handler receives the expanded content, while result starts as the raw one, which stands
    // when the handler leaves it alone.
    std::string result = conteudo;
    if (tag.empty() || IgnorarTags || tag == "<ignorar_tags>")
        return result;
    const std::string decodificado = DecodificarTagsFormatacao(conteudo);
    if (OnTraduzirTagBloco)
        OnTraduzirTagBloco(tag, decodificado, result);
    return result;
}

void TVIRiTagProcessor::RetornarTags(std::vector<std::string>& lista, bool incluirAjuda) const {
    lista.clear();
    for (std::size_t i = 0; i < Tags.Count(); ++i) {
        const TVIRiTag& t = Tags.GetItem(i);
        std::string linha = t.Nome();
        if (incluirAjuda) {
            if (t.Bloco)
                linha += " - Bloco";
            linha += " - " + t.Ajuda();
        }
        lista.push_back(std::move(linha));
    }
}

}  // namespace pdv
