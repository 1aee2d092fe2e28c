#pragma once

// Receipt markup: tags in angle brackets (<n>, </ce>, <qrcode>...</qrcode>)
// found in a text and replaced, through events, by what the owner answers.
// The processor knows nothing about printers.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

class TVIRiTag {
public:
    const std::string& Nome() const { return nome_; }
    // Trimmed, lower-cased and bracketed: "N" -> "<n>".
    void SetNome(std::string_view nome);
    const std::string& Ajuda() const { return ajuda_; }
    void SetAjuda(std::string_view ajuda) { ajuda_ = ajuda; }
    bool Bloco = false;
    int Ordem = 0;
    std::size_t GetTamanho() const { return nome_.size(); }

private:
    std::string nome_;
    std::string ajuda_;
};

class TVIRiTags {
public:
    std::size_t Count() const { return items_.size(); }
    TVIRiTag& GetItem(std::size_t i) { return *items_.at(i); }
    const TVIRiTag& GetItem(std::size_t i) const { return *items_.at(i); }
    void SetItem(std::size_t i, std::unique_ptr<TVIRiTag> tag) { items_.at(i) = std::move(tag); }
    void Insert(std::size_t i, std::unique_ptr<TVIRiTag> tag);
    // Sets the tag's Ordem to the new count.
    TVIRiTag& Add(std::unique_ptr<TVIRiTag> tag);
    TVIRiTag& NovaTag() { return Add(std::make_unique<TVIRiTag>()); }
    // The first entry with the name (compared lower-cased), or nullptr.
    const TVIRiTag* AcharTag(std::string_view nome) const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TVIRiTag>> items_;
};

class TVIRiTagProcessor {
public:
    bool IgnorarTags = false;
    std::function<void(const std::string& trecho)> OnProcessarTrecho;
    std::function<void(const std::string& tag, std::string& result)> OnTraduzirTag;
    std::function<void(const std::string& tag, const std::string& conteudo, std::string& result)> OnTraduzirTagBloco;
    TVIRiTags Tags;
    bool TraduzirTags = true;
    int Nivel = 0;

    void AdicionarTags(const std::vector<std::string_view>& nomes, const std::vector<std::string_view>& ajudas,
                       bool bloco);
    std::string DecodificarTagsFormatacao(std::string_view texto);
    // The same into `result`, whose memory is reused (`texto` must not lie in it).
    void DecodificarTagsFormatacao(std::string_view texto, std::string& result);
    std::string TraduzirTag(const std::string& tag);
    std::string TraduzirTagBloco(const std::string& tag, const std::string& conteudo);
    // One line per tag: Nome, and with help " - Bloco" for blocks and " - " + help.
    void RetornarTags(std::vector<std::string>& lista, bool incluirAjuda) const;

private:
    void AdicionarResultado(std::string& result, std::string_view piece);
};

}  // namespace pdv
