/*
 * Presses, moves and draws a list box through real widget events and checks the row it reports.
 * The fixture puts a five-row list on a form, and its press handler notes the item index current
 * at that moment, so a test can tell whether the selection changed before the handler ran. Points
 * come from the row height plus the one-pixel frame; the drawing test reads pixels from a grab of
 * the whole form.
 */
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form_.SetClientSize(300, 300);
        list_.SetBounds(10, 10, 100, 150);
        list_.SetParent(&form_);
        // The blank rows at both ends count as rows too, so "one" has index 1 and the valid
        // indexes run from 0 to 4.
        for (const char* row : {"", "one", "two", "three", ""})
            list_.Items().Add(row);
        list_.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            indexAtPress_.push_back(list_.ItemIndex());
        };
    }
    // A point inside a row, in the coordinates of the list's window.
    QPoint Row(int row) const { return {20, 1 + row * list_.ItemHeight() + 5}; }

    TForm form_{nullptr};
    TListBox list_{&form_};
    std::vector<int> indexAtPress_;
};

TEST_F(ListTest, NoRowIsSelectedUntilOneIs) {
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_FALSE(list_.Selected(0));
    list_.SetSelected(2, true);
    EXPECT_EQ(list_.ItemIndex(), 2);
    EXPECT_TRUE(list_.Selected(2));
    // With five rows, 7 is past the end: it clears the selection rather than keeping 2 or stopping
    // at 4.
    list_.SetItemIndex(7);
    EXPECT_EQ(list_.ItemIndex(), -1);
}

TEST_F(ListTest, ALeftPressSelectsTheRowBeforeTheHandlerRuns) {
    list_.SetItemIndex(1);
    Press(*list_.Widget(), Row(3));
    Press(*list_.Widget(), Row(2), Qt::RightButton);
    Press(*list_.Widget(), Row(4), Qt::MiddleButton);
    Press(*list_.Widget(), {20, 140});  // below the last row
    // Starting from 1, a late selection would record 1 first. The right and middle presses and the
    // one at y 140, below the rows' end at 81, leave 3 in place.
    EXPECT_EQ(indexAtPress_, (std::vector<int>{3, 3, 3, 3}));
}

TEST_F(ListTest, ExtraMouseButtonsNeitherSelectNorPress) {
    list_.SetItemIndex(1);
    Press(*list_.Widget(), Row(3), Qt::BackButton);
    Press(*list_.Widget(), Row(2), Qt::ForwardButton);
    EXPECT_EQ(list_.ItemIndex(), 1);
    EXPECT_TRUE(indexAtPress_.empty());
}

TEST_F(ListTest, MovesReachTheListWithClientCoordinates) {
    std::vector<int> ys;
    list_.OnMouseMove = [&](TObject* sender, TShiftState, int, int y) {
        EXPECT_EQ(sender, &list_);
        ys.push_back(y);
    };
    Move(*list_.Widget(), Row(2));
    // Row(2) is at y 1 + 32 + 5 = 38 in the widget, but the handler gets 37: client coordinates
    // start inside the frame. 37 / 16 then gives row 2 again.
    EXPECT_EQ(ys, (std::vector<int>{2 * 16 + 5}));
    EXPECT_EQ(list_.ItemAtPos(5, ys.front()), 2);
}

TEST_F(ListTest, TheSelectionPersistsWhileHidden) {
    Press(*list_.Widget(), Row(2));
    list_.SetVisible(false);
    EXPECT_EQ(list_.ItemIndex(), 2);
    list_.SetVisible(true);
    EXPECT_EQ(list_.ItemIndex(), 2);
}

TEST_F(ListTest, DrawsItsRowsWithTheSelectedRowHighlighted) {
    list_.SetColor(clWindowFrame);
    list_.SetFont(TFont{"MS Sans Serif", -13, clWindow, DEFAULT_CHARSET, 0});
    list_.SetItemIndex(1);
    const QImage image = WindowOf(form_).grab().toImage();
    // x 108 is near the list's right edge, clear of the short row texts, so the pixel shows the
    // row's background.
    EXPECT_EQ(image.pixel(10 + 98, 10 + 1 + 16 + 2), qRgb(0, 120, 215));        // the selected row
    EXPECT_EQ(image.pixel(10 + 98, 10 + 1 + 2 * 16 + 2), qRgb(100, 100, 100));  // an other row
    bool text = false;
    for (int x = 12; x < 60; ++x)
        for (int y = 10 + 1 + 2 * 16; y < 10 + 1 + 3 * 16; ++y)
            text = text || image.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(text);
}

TEST_F(ListTest, WindowedControlsLieAboveGraphicControls) {
    Swatch picture(form_, Qt::red, 0, 0, 300, 300);
    EXPECT_EQ(form_.ControlAtPos(20, 20), &list_);
    list_.SetVisible(false);
    EXPECT_EQ(form_.ControlAtPos(20, 20), &picture);
}

}  // namespace
