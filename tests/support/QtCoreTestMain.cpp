#include <gtest/gtest.h>

#include <QCoreApplication>

// gtest main for the programs of the window-free folders: an event loop, no widgets.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
