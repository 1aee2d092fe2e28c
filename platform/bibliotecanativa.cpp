#include "platform/bibliotecanativa.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// A refused file: named by its file name, with the reason and what to do;
// its whole path goes to the log.
Status Recusada(const std::string& arquivo, const std::string& motivo) {
    GravaLog("Biblioteca " + arquivo + " recusada: " + motivo);
    return Status::Refused("Biblioteca " + ExtractFileName(arquivo) + " recusada: " + motivo + "; chame o suporte");
}

}  // namespace

Status VerificaBibliotecaNativa(const std::string& arquivo) {
    if (arquivo.find('/') == std::string::npos)
        return Status::Ok();
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) != 0)
        return Status::Ok();
    if (!S_ISREG(st.st_mode))
        return Recusada(arquivo, "não é um arquivo comum");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return Recusada(arquivo, Format("o arquivo pertence ao usuário %u, não ao da estação nem ao root",
                                        static_cast<unsigned>(st.st_uid)));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Recusada(arquivo, Format("o grupo ou outros usuários podem alterar o arquivo (permissões %03o)",
                                        static_cast<unsigned>(st.st_mode & 0777)));
    return Status::Ok();
}

void* AbreBibliotecaNativa(const std::string& arquivo, Status& recusa) {
    recusa = VerificaBibliotecaNativa(arquivo);
    if (!recusa.ok())
        return nullptr;
    struct stat antes {};
    const bool existia = arquivo.find('/') != std::string::npos && ::stat(arquivo.c_str(), &antes) == 0;
    void* handle = ::dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle || !existia)
        return handle;
    // The file checked must be the file loaded: one swapped in between the
    // check and the load is refused as well.
    struct stat depois {};
    if (::stat(arquivo.c_str(), &depois) != 0 || depois.st_dev != antes.st_dev || depois.st_ino != antes.st_ino) {
        ::dlclose(handle);
        recusa = Recusada(arquivo, "o arquivo mudou enquanto era carregado");
        return nullptr;
    }
    return handle;
}

}  // namespace pdv
