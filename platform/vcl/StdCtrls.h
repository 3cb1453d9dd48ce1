// Labels, lists and the multi-line edit.
#pragma once

#include "platform/vcl/Controls.h"

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);

    bool Transparent = true;
    bool WordWrap = false;
    // Width and height follow the caption's text.
    bool AutoSize = true;

    void Paint(QPainter& painter) override;

private:
    void AdjustSize();

    AnsiString caption_;
    TFont font_;
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    TStrings& Lines() { return lines_; }
    bool WordWrap = true;

private:
    TStrings lines_;
};

// A list with single selection, drawn row by row, ItemHeight pixels a row.
// A left press on a row selects it before OnMouseDown runs.
class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);

    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    // -1 while no row is selected.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    bool Selected(int index) const { return index == itemIndex_ && index >= 0; }
    void SetSelected(int index, bool selected);

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    // The row under a point, or -1 where there is none.
    int ItemAtPos(int x, int y) const;

private:
    class Rows : public TStrings {
    public:
        explicit Rows(TListBox& owner) : owner_(owner) {}

    protected:
        void Changed() override;

    private:
        TListBox& owner_;
    };
    void Repaint();

    Rows items_{*this};
    int itemIndex_ = -1;
    int itemHeight_ = 16;
    TColor color_ = clWindow;
    TFont font_;
};
