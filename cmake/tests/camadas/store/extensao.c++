// A unit of store/'s library with an extension of CMake's own list.
#include "backoffice/tretaguarda.h"
