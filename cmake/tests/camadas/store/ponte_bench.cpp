#include "bench/ponte.h"
