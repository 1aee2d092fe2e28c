#pragma once
// Finding the stored XML of a sale by its number. The documents live under
// the XML folder in issuer and day folders, named after their access key
// (the sale number is characters 26 to 34 of the key). A year of sales is
// some hundred thousand files, so the look-up keeps an index of the tree:
// each folder's entries are read again only when the folder's modification
// time changed, and the index may be kept in a file between runs.
//
//   TIndiceXML indice(pathNFe, configuracao + "indicexml.txt");
//   std::string arquivo;
//   int n = LocalizaXMLPorNumero(indice, Format("*%.9d*.xml", 1500), 1500, arquivo);

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pdv {

// The sale number that characters 26 to 34 of the first 44 characters of a
// file name without its extension hold; 0 when they are not a number.
int NumeroDoArquivoXML(const std::string& nome);

class TIndiceXML {
public:
    // raiz: the folder searched with all its sub-folders. arquivo: where the
    // index is kept between runs (outside the tree); empty keeps it in
    // memory only.
    explicit TIndiceXML(std::string raiz, std::string arquivo = {});
    // Writes the index file when the last changes are not in it yet.
    ~TIndiceXML();
    TIndiceXML(const TIndiceXML&) = delete;
    TIndiceXML& operator=(const TIndiceXML&) = delete;

    const std::string& Raiz() const { return raiz_; }

    // Brings the index up to date with the tree; folders whose modification
    // time is unchanged are not read again. The index file is written when
    // many folders were read, else when the index is destroyed (a file left
    // behind by a crash only costs the folders changed since).
    void Atualiza();
    // The files (full paths, in path order) whose number is numero and whose
    // name matches the mask (shell wildcards), as of the last Atualiza.
    std::vector<std::string> Localiza(const std::string& mascara, int numero) const;

    // Folders whose entries the last Atualiza read (the others came from the
    // index).
    int PastasLidas() const { return pastasLidas_; }
    std::size_t Arquivos() const;

private:
    struct Pasta {
        std::int64_t mtime = 0;  // ns
        bool confiavel = false;  // modified well before it was read: a later change moves mtime
        std::vector<std::string> subpastas;
        std::vector<std::pair<int, std::string>> arquivos;  // number, name; by number
    };

    void Visita(const std::string& relativo, std::map<std::string, Pasta>& novas, bool& mudou);
    bool Carrega();
    void Salva();

    std::string raiz_;
    std::string arquivo_;
    std::map<std::string, Pasta> pastas_;  // by path relative to the root ("" = root)
    bool carregado_ = false;
    bool alterado_ = false;  // changes not in the file yet
    int pastasLidas_ = 0;
};

// The number of files of the index matching the mask whose number is
// numCupom; arquivo receives the last of them (in path order). Each match
// is logged as "  ==> " and its path.
int LocalizaXMLPorNumero(TIndiceXML& indice, const std::string& mascara, int numCupom, std::string& arquivo);

// The same answer by walking every file of the tree (the reference the
// index is measured and checked against).
int LocalizaXMLVarrendo(const std::string& raiz, const std::string& mascara, int numCupom, std::string& arquivo);

}  // namespace pdv
