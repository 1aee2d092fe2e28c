#pragma once
// Finding the stored XML of a sale by its number. The documents live under
// the XML folder in issuer and day folders, named after their access key
// (the sale number is characters 26 to 34 of the key). A year of sales is
// some hundred thousand files, so the look-up keeps an index in SQLite
// (by number): the documents the fiscal component stores are registered as
// they are written, and a number the index does not have, or a file of it
// gone, has the tree brought up to date (only folders whose modification
// time changed are read again) before the answer. Folders read are watched
// (inotify): while the system reports their changes, they are not looked at
// again, so the day's folder a station writes into all day is not read
// again at every sale (not on a network file system, whose changes made
// by other machines the system does not report).
//
//   TIndiceXML indice(pathNFe, configuracao + "indice_xml.db3");
//   std::string arquivo;
//   int n = LocalizaXMLPorNumero(indice, Format("*%.9d*.xml", 1500), 1500, arquivo);

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pdv {

class SqlConnection;
class SqlQuery;

// The sale number that characters 26 to 34 of the first 44 characters of a
// file name without its extension hold; 0 when they are not a number.
int NumeroDoArquivoXML(const std::string& nome);

class TIndiceXML {
public:
    // raiz: the folder searched with all its sub-folders. arquivo: the
    // SQLite file the index is kept in between runs (outside the tree);
    // empty keeps it in memory only.
    explicit TIndiceXML(std::string raiz, std::string arquivo = {});
    ~TIndiceXML();
    TIndiceXML(const TIndiceXML&) = delete;
    TIndiceXML& operator=(const TIndiceXML&) = delete;

    const std::string& Raiz() const { return raiz_; }

    // Brings the index up to date with the tree; folders whose modification
    // time is unchanged are not read again. The folders read are written to
    // the index at once.
    void Atualiza();
    // The files (full paths, in path order) whose number is numero and whose
    // name matches the mask (shell wildcards), as of the last Atualiza.
    std::vector<std::string> Localiza(const std::string& mascara, int numero) const;
    // The same answer from the index alone when it has the number and every
    // file of it is still there (nothing read of the tree); else Atualiza
    // first.
    std::vector<std::string> LocalizaRegistrados(const std::string& mascara, int numero);
    // A document just stored (its full path): in the index at once when it
    // lies under the root and is named after a number.
    void Registra(const std::string& caminho);
    // A document just stored (its full path) in the answers of Localiza at
    // once, without reading its folder (nor writing the index file): the
    // next Atualiza brings that folder up to date all the same.
    void Inclui(const std::string& caminho);

    // Folders whose entries the last look-up read (the others came from the
    // index).
    int PastasLidas() const { return pastasLidas_; }
    std::size_t Arquivos() const;

private:
    struct Pasta {
        std::int64_t mtime = 0;  // ns
        bool confiavel = false;  // modified well before it was read: a later change moves mtime
        std::vector<std::string> subpastas;
        std::vector<std::pair<int, std::string>> arquivos;  // number, name; by number
        // Watched since before it was last read (the watch's descriptor, -1
        // for none): its entries follow the system's reports of its changes
        // while vigiada, and it is neither read nor looked at meanwhile.
        int vigia = -1;
        bool vigiada = false;
    };

    void Visita(const std::string& relativo, std::map<std::string, Pasta>& novas, std::set<std::string>& mudadas);
    // The watch of a folder about to be read; -1 when the system gives none
    // (the folder is then checked by its modification time).
    int Vigia(const std::string& caminho, const std::string& relativo);
    // The changes the system reported in the watched folders, into their
    // entries (the folders changed go to mudadas).
    void AplicaMudancas(std::set<std::string>& mudadas);
    void Desvigia(const std::string& relativo, Pasta& pasta);
    void DeixaVigiasHerdadas();
    SqlConnection* Banco();
    void AbreBanco();
    bool Carrega();
    void Salva(const std::set<std::string>& mudadas);

    std::string raiz_;
    std::string arquivo_;
    std::map<std::string, Pasta> pastas_;  // by path relative to the root ("" = root)
    bool carregado_ = false;
    int pastasLidas_ = 0;
    std::unique_ptr<SqlConnection> banco_;  // null when it cannot be opened
    std::unique_ptr<SqlQuery> porNumero_;
    bool bancoAberto_ = false;
    int inotify_ = -1;  // made at the first watch; -1 also when the system has none
    bool semInotify_ = false;
    int donoInotify_ = 0;  // the process that made it
    std::map<int, std::string> vigias_;  // watch descriptor -> folder (relative)
};

// The number of files of the index matching the mask whose number is
// numCupom; arquivo receives the last of them (in path order). Each match
// is logged as "  ==> " and its path.
int LocalizaXMLPorNumero(TIndiceXML& indice, const std::string& mascara, int numCupom, std::string& arquivo);

// The same answer by walking every file of the tree (the reference the
// index is measured and checked against).
int LocalizaXMLVarrendo(const std::string& raiz, const std::string& mascara, int numCupom, std::string& arquivo);

}  // namespace pdv
