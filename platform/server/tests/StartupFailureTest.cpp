// A program whose display server or first window cannot start ends with a clear error instead
// of hanging.

#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "interface/Window.h"
#include "testbase/Faults.h"

namespace {

void StartWithoutDescriptors() {
    // Qt first, which needs files to start; then none is left for the server's pipe.
    int argc = 1;
    char name[] = "server_startup_tests";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    ondara_testing::UseUpFileDescriptors();
    BApplication app("");
    std::_Exit(2);
}

void ShowWithoutThreads() {
    BApplication app("");
    if (!ondara_testing::ForbidNewThreads())
        std::_Exit(3);
    auto* window = new BWindow(BRect(10, 10, 200, 100), "First window", B_TITLED_WINDOW, 0);
    window->Show();
    std::_Exit(2);
}

TEST(Startup, WithoutAPipeTheDisplayServerEndsTheProgramWithAClearError) {
#ifdef __SANITIZE_ADDRESS__
    // This build checks types with UBSan, which opens a pipe to check each object's memory:
    // without descriptors it takes every object for a wrong one.
    GTEST_SKIP() << "UBSan needs descriptors of its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutDescriptors(), ::testing::ExitedWithCode(1),
                "cannot start the display server: pipe2: ");
}

TEST(Startup, AWindowWhoseThreadCannotStartEndsTheProgramWithAClearError) {
    // Shown without a thread, the window would never answer, and quitting would wait for it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShowWithoutThreads(), ::testing::ExitedWithCode(1),
                "cannot start the thread of window \"First window\"");
}

} // namespace
