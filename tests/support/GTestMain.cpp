// Runs GoogleTest inside the application object, drawing offscreen, so that tests can use the
// event loop, windows and the failure policy.
#include "App.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    return RUN_ALL_TESTS();
}
