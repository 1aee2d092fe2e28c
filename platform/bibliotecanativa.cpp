#include "platform/bibliotecanativa.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/strutils.h"

namespace pdv {

Status VerificaBibliotecaNativa(const std::string& arquivo) {
    if (arquivo.find('/') == std::string::npos)
        return Status::Ok();
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) != 0)
        return Status::Ok();
    if (!S_ISREG(st.st_mode))
        return Status::Refused(Format("Biblioteca %s recusada: não é um arquivo comum", arquivo.c_str()));
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return Status::Refused(
            Format("Biblioteca %s recusada: o arquivo pertence ao usuário %u, não ao da estação "
                   "nem ao root",
                   arquivo.c_str(), static_cast<unsigned>(st.st_uid)));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Status::Refused(
            Format("Biblioteca %s recusada: o grupo ou outros usuários podem alterar o arquivo "
                   "(permissões %03o)",
                   arquivo.c_str(), static_cast<unsigned>(st.st_mode & 0777)));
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
        recusa =
            Status::Refused(Format("Biblioteca %s recusada: o arquivo mudou enquanto era carregado", arquivo.c_str()));
        return nullptr;
    }
    return handle;
}

}  // namespace pdv
