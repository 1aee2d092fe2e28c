#include "fuzz/ponte.h"
