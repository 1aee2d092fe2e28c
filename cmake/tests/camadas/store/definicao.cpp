// PDV_COM_RETAGUARDA is defined on this file alone.
#ifdef PDV_COM_RETAGUARDA
#include "backoffice/tretaguarda.h"
#endif
