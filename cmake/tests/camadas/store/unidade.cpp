// Its target compiles its files in unity files.
#include "backoffice/tretaguarda.h"
