/*
 * Ties a web service call to the document set in use: before sending, the first document decides
 * version, model and state; afterwards, the protocol is joined to the document it belongs to. The
 * first entry speaks for the whole batch, and the configuration takes its place when the set is
 * empty. On the way back a document is found by its key digits, its digest can be compared, and
 * the joined XML replaces the stored one before it is written to disk.
 */
#include "fiscal/sefaz/nfeservicodocumentos.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/nfe/procnfe.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/sefaz/consrecidfe.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

bool UsaLayoutAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int cUF) {
    if (versao < ve310)
        return false;
    // NFC-e of layout 3.10 in state 13 gives false; the same state with layout 4.00, or with an
    // NF-e, gives true.
    return !(modelo == moNFCe && versao == ve310 && cUF == 13);
}

TpcnVersaoDF TNFeServicoDocumentos::VersaoDoLote(INotasFiscais& notas) const {
    if (notas.Count() == 0)
        return ConfiguracoesNFe->Geral().VersaoDF;
    bool ok = false;
    return DblToVersaoDF(ok, notas.GetItem(0).NFe().infNFe.Versao);
}

void TNFeServicoDocumentos::ModeloEUFDoLote(INotasFiscais& notas, TpcnModeloDF& modelo, int& cUF) const {
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    if (notas.Count() == 0) {
        modelo = c.Geral().ModeloDF();
        cUF = c.WebServices().UFCodigo();
        return;
    }
    TNFe& nfe = notas.GetItem(0).NFe();
    modelo = nfe.ide.mod == 65 ? moNFCe : moNFe;
    cUF = nfe.ide.cUF;
    // Stops a test document from going out with a production configuration, or the reverse. An
    // empty set has returned above, so it is not checked.
    if (c.WebServices().Ambiente != nfe.ide.tpAmb)
        throw EVIRiNFeException(
            "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
            "(Configuracoes.WebServices.Ambiente)");
}

void TNFeServicoDocumentos::DefinirURLDoServico(TpcnModeloDF modelo, int cUF, TpcnTipoAmbiente ambiente, TLayOut layout,
                                                TpcnVersaoDF versao) {
    DefinirURLDoIni(modelo, UFDoAutorizador(*ConfiguracoesNFe, CodigoUFparaUF(cUF)), ambiente, layout, versao);
}

void TNFeServicoDocumentos::AjustarOpcoesGerador(TGerador& gerador) const {
    const TGeralConf& g = Configuracoes->Geral();
    gerador.Opcoes.FormatoAlerta = g.FormatoAlerta();
    gerador.Opcoes.RetirarAcentos = g.RetirarAcentos;
    gerador.Opcoes.RetirarEspacos = g.RetirarEspacos;
    gerador.Opcoes.IdentarXML = g.IdentarXML;
}

INotaFiscal* TNFeServicoDocumentos::NotaDaChave(INotasFiscais& notas, const std::string& chave) {
    // Both sides are reduced to digits, so a key with the "NFe" prefix still finds its document.
    const std::string digitos = SomenteDigitos(chave);
    for (int i = 0; i < notas.Count(); ++i)
        if (notas.GetItem(i).ObterChaveNumerica() == digitos)
            return &notas.GetItem(i);
    return nullptr;
}

void TNFeServicoDocumentos::ConferirDigest(INotaFiscal& nota, const std::string& digVal) const {
    // With the check switched off, or no digest in the answer, the document passes without a
    // comparison.
    if (!Configuracoes->Geral().ValidarDigest || digVal.empty())
        return;
    if (nota.NFe().Signature.DigestValue != digVal)
        throw EVIRiNFeException("DigestValue do documento " + nota.ObterChaveNumerica() + " não confere.");
}

void TNFeServicoDocumentos::DefinirNFeProc(INotaFiscal& nota, const std::string& documento,
                                           const std::string& protocolo, const std::string& versao) {
    TProcNFe proc;
    AjustarOpcoesGerador(proc.Gerador);
    proc.XML_NFe = documento;
    proc.XML_Prot = protocolo;
    proc.Versao = versao;
    // The document changes only after the joined XML was built, so a failure here leaves its
    // stored XML as it was.
    if (!proc.GerarXML())
        throw EVIRiNFeException("Erro ao montar o nfeProc do documento " + nota.ObterChaveNumerica() + ": " +
                                Join(proc.Gerador.ListaDeAlertas, " "));
    nota.DefineXMLOriginal(proc.Gerador.ArquivoFormatoXML);
}

void TNFeServicoDocumentos::AplicarNFeProc(INotaFiscal& nota, const std::string& protocolo) {
    DefinirNFeProc(nota, nota.ObterXMLAssinado(), protocolo, VersaoServico);
    const TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
    // EstaProcessada reads procNFe.cStat, so the caller must fill the protocol status first: under
    // SalvarApenasNFeProcessadas a document whose status is still 0 is not saved.
    if (arquivos.Salvar && (!arquivos.SalvarApenasNFeProcessadas || nota.EstaProcessada()))
        SalvarDocumento(nota);
}

void TNFeServicoDocumentos::SalvarDocumento(INotaFiscal& nota) {
    const std::string arquivo = nota.NomeArq();
    if (!arquivo.empty() && FileExists(arquivo))
        DFeOwner->GravarArquivoXML(arquivo, nota.XMLOriginal());
    // A document kept outside its standard place ends up in both files; one with no file has an
    // empty name, which differs from the standard path, and is written there alone.
    if (arquivo != nota.MontaCaminhoArquivo())
        nota.GravarXML();
}

}  // namespace pdv
