// The line marker names a file of a tests/ folder.
#line 1 "store/tests/disfarce.cpp"
#include "backoffice/tretaguarda.h"
