// The main of every test program: the thread that runs the tests is the main thread, and background work that
// the tests started ends before the process tears down what it uses.
#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"

int main(int argc, char** argv)
{
    lumentra::fnd::RunLoop::setMainThread();
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!lumentra::fnd::BackgroundWork::finish()) return 1;
    return status;
}
