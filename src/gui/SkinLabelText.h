// SkinLabelText: what a label with a maximum length shows for a text. Lengths count characters
// (code points), never bytes or UTF-16 units, so a cut never splits a character.
//
// Threads: any; no state.
#pragma once

#include <QString>

namespace tavu::gui {

// A text longer than maxLength characters becomes its first maxLength - 4 characters followed by
// "..."; labels too short for that (maxLength <= 4) show the first maxLength characters instead.
// A maxLength below 0 means no limit.
QString SkinLabelText(const QString& text, int maxLength);

}  // namespace tavu::gui
