#include "store/tests/ponte.h"
