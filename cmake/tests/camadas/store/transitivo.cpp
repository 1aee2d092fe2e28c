#include "records/registro.h"
#include "store/tests/local_teste.h"
