#pragma once
// A test with a fresh app home of its own (removed afterwards), the bundle built for the tests and logging off:
// the ground most engine tests stand on. For test programs that link the foundation library.
#include <string>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "support/TestSupport.h"

namespace lumentra::test {

class AppHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::AppHome::setRoot(m_home.path());
        fnd::Bundle::setMainBundlePath(bundleDir());
    }
    std::string caches() const { return fnd::AppHome::cachesPath(); }

    TempDir m_home;
};

} // namespace lumentra::test
