/*
 * Hands out styles in index order, each named from its index and starting with the default font.
 */
#include "gui/SkinStyle.h"

namespace tavu::gui {

int SkinStyleTable::NewStyle() {
    if (count_ >= kMaxStyles) return -1;
    SkinStyle style;
    style.name = QStringLiteral("Ctrltype(%1)").arg(count_);
    style.font = defaultFont_;
    styles_[count_] = style;
    return count_++;
}

SkinStyle& SkinStyleTable::Get(int index) {
    if (index < 0 || index >= count_) {
        // Creating style 0 on an empty table keeps the returned reference valid.
        if (count_ == 0) NewStyle();
        index = 0;
    }
    return *styles_[index];
}

}  // namespace tavu::gui
