#include <gtest/gtest.h>

#include <QApplication>

// gtest main for programs whose tests need a QApplication (run offscreen by ctest).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
