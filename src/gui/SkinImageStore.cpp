/*
 * Keeps the images in a vector whose positions are their keys, and pushes every image, even a
 * failed decode or a zero-sized blank, so the keys after it stay put.
 */
#include "gui/SkinImageStore.h"

namespace tavu::gui {

int SkinImageStore::AddFromFile(const QString& path) {
    QImage image(path);
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    images_.push_back(image);
    return Count() - 1;
}

int SkinImageStore::AddBlank(int width, int height, QColor fill) {
    QImage image(width > 0 ? width : 0, height > 0 ? height : 0, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) image.fill(fill);
    images_.push_back(image);
    return Count() - 1;
}

const QImage* SkinImageStore::Get(int key) const {
    // A failed decode and a blank with zero width or height both give a null QImage, so both read
    // as null here.
    if (key < 0 || key >= Count() || images_[key].isNull()) return nullptr;
    return &images_[key];
}

}  // namespace tavu::gui
