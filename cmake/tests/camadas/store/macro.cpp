// Includes a header whose quoted name comes from expanding a macro.
#define CABECALHO "backoffice/tretaguarda.h"
#include CABECALHO
