// SkinStyle: the colours, font and text settings a skin control draws with, and the table of up to
// 50 styles the skin hands out. A control keeps a style index and copies the style's values at
// each draw, so changing a style shows on the next redraw of its controls.
//
// Threads: the GUI thread. Owned by the Skin.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

namespace tavu::gui {

struct SkinStyle {
    QString name;
    QColor frame{0xFF808080u};
    QColor face{0xFFA9A9A9u};
    QColor light{0xFFD3D3D3u};
    QColor text{0xFF000000u};
    QColor highlight{0xFF0000FFu};
    QColor background{0xFFFAEBD7u};
    QFont font;
    bool antialiasedText = false;  // the frame's styles smooth their text; the default hints to the pixel grid
    QPointF textOffset{0, 0};
    QColor markPen{0xFF000000u};
    double markPenWidth = 2;
    QColor markFill{0xFFFFFFFFu};
};

class SkinStyleTable {
public:
    static constexpr int kMaxStyles = 50;

    // The default font every new style starts with ("Arial" at 12 pixels, regular, as the skin
    // resolves it). Set before the first NewStyle.
    void SetDefaultFont(const QFont& font) { defaultFont_ = font; }

    // Creates the next style with the defaults and returns its index; -1 when all 50 are in use.
    int NewStyle();
    // The style at index; style 0 (created on demand) for an index that names no style, so a failed
    // NewStyle's -1 never reaches past the table.
    SkinStyle& Get(int index);
    int Count() const { return count_; }

private:
    std::array<std::optional<SkinStyle>, kMaxStyles> styles_;
    int count_ = 0;
    QFont defaultFont_;
};

}  // namespace tavu::gui
