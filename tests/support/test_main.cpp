// GoogleTest entry with a Qt application object, so that tests can use the
// event loop, timers, sockets and coroutines.
#include <QtGlobal>
#ifdef OVIK_TEST_GUI
#include <QGuiApplication>
using OvikTestApp = QGuiApplication;
#else
#include <QCoreApplication>
using OvikTestApp = QCoreApplication;
#endif

#include "Core/OffThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifdef OVIK_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    OvikTestApp app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a case left on the program's pools ends before the application
    // object and the static objects it uses go.
    if (!ovik::finishPoolWork(60000))
        qWarning("work on the program's pools still ran at the end of the tests");
    return result;
}
