// Compiled by a test that expects the compiler to reject the dropped result.
#include "platform/status.h"

pdv::Status Opera() { return pdv::Status::Failure("falhou"); }

void Chamador() { Opera(); }
