// Its target reads sistema/ as a SYSTEM include folder and adds -MMD.
#include <ponte_sistema.h>
