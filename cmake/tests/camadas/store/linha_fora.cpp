// The line marker names a file outside the tree.
#line 1 "/usr/include/disfarce.h"
#include "backoffice/tretaguarda.h"
