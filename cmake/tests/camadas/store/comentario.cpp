/* before the directive */ #include "backoffice/tretaguarda.h"
