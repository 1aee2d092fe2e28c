#include "records/registro.h"
