// SkinImageStore: the skin's images, each under the key it got when it was added (0, 1, 2, ... in
// the order of adding). An image that could not be decoded keeps its key with no picture, so the
// keys of the images after it do not shift; controls using it draw nothing.
//
// Threads: the GUI thread. Owned by the Skin.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace tavu::gui {

class SkinImageStore {
public:
    // Decodes a PNG from a Qt resource path (":/...") or a file path; returns the new key.
    int AddFromFile(const QString& path);
    // A blank 32-bit ARGB image, filled with `fill` (transparent by default); returns the new key.
    int AddBlank(int width, int height, QColor fill = Qt::transparent);
    // The image under key, or null for an unknown key or an image that failed to decode.
    const QImage* Get(int key) const;
    int Count() const { return static_cast<int>(images_.size()); }

private:
    std::vector<QImage> images_;
};

}  // namespace tavu::gui
