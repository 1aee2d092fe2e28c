// Built with NDEBUG, as a release build is.
#ifdef NDEBUG
#include "backoffice/tretaguarda.h"
#endif
