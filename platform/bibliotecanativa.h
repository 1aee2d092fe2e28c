#pragma once
// Native libraries the program loads at run time from the station's folders
// (the TEF client library, the printer-status library). A file is loaded
// only when it is a regular file owned by the station user or by root that
// neither its group nor other users may write: anyone else able to put or
// change such a file would run code inside the program.
#include <string>

#include "platform/status.h"

namespace pdv {

// Ok when the file may be loaded, or when there is no such file (loading it
// then fails as for any missing library); Refused with the reason otherwise.
// A bare name (no "/") is left to the system's search of its own folders.
Status VerificaBibliotecaNativa(const std::string& arquivo);

// dlopen of the file once it passed the check (RTLD_NOW, RTLD_LOCAL); the
// handle stays open until dlclose. nullptr with recusa Refused when the
// check refused it, with recusa Ok when the system could not load it.
void* AbreBibliotecaNativa(const std::string& arquivo, Status& recusa);

}  // namespace pdv
