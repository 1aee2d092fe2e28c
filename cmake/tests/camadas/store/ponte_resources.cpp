#include "resources/ponte.h"
