#pragma once
// Found in a SYSTEM include folder: its own includes are read as a system
// header's.
#include "backoffice/tretaguarda.h"
