#include "platform/falhasistema.h"

#include <cerrno>

namespace pdv {

std::string MotivoFalhaSistema(int erro) {
    switch (erro) {
        case ENOSPC:
            return "Disco cheio: libere espaço no disco (apague arquivos antigos ou chame o suporte) e tente de novo";
        case EDQUOT:
            return "Disco cheio (cota do usuário esgotada): libere espaço no disco (apague arquivos antigos ou chame o "
                   "suporte) e tente de novo";
        case EACCES:
        case EPERM:
            return "permissão negada";
        case EROFS:
            return "disco somente para leitura";
        case EIO:
            return "erro de leitura ou gravação no disco ou no dispositivo";
        case ENOENT:
            return "pasta ou arquivo não encontrado";
        case ENOTDIR:
            return "o caminho não é uma pasta";
        case EISDIR:
            return "o caminho é uma pasta";
        case EEXIST:
            return "o arquivo já existe";
        case EXDEV:
            return "origem e destino em discos diferentes";
        case EMFILE:
        case ENFILE:
            return "arquivos abertos demais";
        case ENAMETOOLONG:
            return "nome de arquivo longo demais";
        case ELOOP:
            return "atalhos (links) demais no caminho";
        case EFBIG:
            return "arquivo grande demais";
        case EINVAL:
            return "operação inválida para este caminho";
        case EBUSY:
        case ETXTBSY:
            return "arquivo ou dispositivo em uso";
        case ENOMEM:
            return "memória insuficiente";
        case EAGAIN:
            return "recurso temporariamente indisponível";
        case EINTR:
            return "operação interrompida";
        case EBADF:
            return "arquivo ou conexão já fechado";
        case ENODEV:
        case ENXIO:
            return "dispositivo não encontrado ou desconectado";
        case ENOTTY:
            return "o dispositivo não é uma porta serial";
        case ENOEXEC:
            return "o arquivo não é um programa executável";
        case E2BIG:
            return "argumentos longos demais";
        case ECONNREFUSED:
            return "conexão recusada";
        case ECONNRESET:
            return "conexão interrompida pelo outro lado";
        case ECONNABORTED:
            return "conexão abortada";
        case EPIPE:
            return "conexão encerrada pelo outro lado";
        case ENOTCONN:
            return "sem conexão";
        case ETIMEDOUT:
            return "tempo de conexão esgotado";
        case EHOSTUNREACH:
            return "endereço inalcançável pela rede";
        case EHOSTDOWN:
            return "equipamento desligado ou fora da rede";
        case ENETUNREACH:
            return "rede inalcançável";
        case ENETDOWN:
            return "rede desligada";
        case EADDRNOTAVAIL:
            return "endereço indisponível neste computador";
        case ENOBUFS:
            return "memória de rede insuficiente";
        case 0:
            return "motivo desconhecido";
        default:
            // Named by its number, never in the system's English words.
            return "erro do sistema número " + std::to_string(erro);
    }
}

}  // namespace pdv
