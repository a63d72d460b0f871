/*
 * Checks the look of the small progress window and that closing it does not end its use: steps can
 * still be written while it is hidden, and it can be shown again.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "tests/support/Controls.h"
#include "ui/Look.h"
#include "ui/ProgressBox.h"

namespace {

TEST(FrameProgressBoxTest, IsASmallFixedDialogAtItsOwnPlace) {
    ProgressBox box;
    EXPECT_EQ(box.windowTitle(), "msq");
    EXPECT_EQ(box.geometry(), QRect(222, 224, 401, 64));
    // Equal minimum and maximum sizes are what keep the user from resizing it.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(control<QLabel>(&box, "stepLabel")->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(control<QLabel>(&box, "stepLabel")->wordWrap());
    EXPECT_EQ(box.stepText(), "");
}

TEST(FrameProgressBoxTest, ClosingOnlyHidesAndTheSendGoesOnWritingSteps) {
    ProgressBox box;
    box.setStepText("Velkin 1.0");
    box.showBox();
    EXPECT_TRUE(box.isVisible());

    // Closes it as the user would in the middle of a send; the box must stay usable for the calls
    // that follow.
    box.close();
    EXPECT_FALSE(box.isVisible());
    box.setStepText("Sending");
    EXPECT_EQ(box.stepText(), "Sending");
    EXPECT_EQ(control<QLabel>(&box, "stepLabel")->text(), "Sending");
    box.hideBox();
    EXPECT_FALSE(box.isVisible());

    box.showBox();
    EXPECT_TRUE(box.isVisible()) << "a closed box must still show at the next send";
    // Hiding and showing again must not move the box from its place.
    EXPECT_EQ(box.geometry().topLeft(), QPoint(222, 224));
    box.hideBox();
}

}  // namespace
