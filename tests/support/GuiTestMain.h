#pragma once

#include <QGuiApplication>
#include <gtest/gtest.h>

// The main of a GoogleTest program that draws with Qt's GUI side (fonts, pictures, PDF).
inline int runGuiTests(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests, as the build does to find them, needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
