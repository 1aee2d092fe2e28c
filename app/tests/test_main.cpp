// The GUI tests share one application object, the program's own.
#include <gtest/gtest.h>

#include "app/tpdvapplication.h"

// Qt keeps process-lifetime allocations, and an exception that crosses Qt's
// event delivery (which the error handler tests do on purpose) leaks the
// event's data: leak reports of this binary say nothing about our code.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the binary outside CTest's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pdv::TPdvApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
