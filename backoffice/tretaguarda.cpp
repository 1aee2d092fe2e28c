#include "backoffice/tretaguarda.h"

namespace pdv {

TRetaguarda::TRetaguarda()
    : PontoVenda(std::make_unique<TPontoVenda>()),
      DataMovimento(DateTime::now().datePart()) {}

TRetaguarda::~TRetaguarda() = default;

} // namespace pdv
