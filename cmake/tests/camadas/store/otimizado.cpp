// Built optimised, as a release build is.
#ifdef __OPTIMIZE__
#include "backoffice/tretaguarda.h"
#endif
