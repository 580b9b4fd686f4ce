// Runs GoogleTest inside the application object, drawing offscreen, so that tests can use the
// event loop, windows and the failure policy.
#include "App.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    // A test that runs the start-up tasks without a server of its own must not reach the real
    // update server: nothing listens on this port, and no test server can take it.
    UpdateUtilities::SetUpdateHost(QStringLiteral("127.0.0.1:1"));
    return RUN_ALL_TESTS();
}
