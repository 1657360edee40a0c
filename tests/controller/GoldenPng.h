// Reading PNG pictures with libpng (a decoder independent of the project's writer) and comparing
// them with golden pictures that a person has looked at.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavu::test {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> lit;  // 1 where the pixel is dark (lit on the unit)
};

// Reads any greyscale or colour PNG; a pixel darker than mid-grey counts as lit.
inline std::optional<Picture> ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return std::nullopt;
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::uint8_t value : grey) picture.lit.push_back(value < 128 ? 1 : 0);
    return picture;
}

// Compares the picture at path with the golden goldenPath pixel for pixel. On a difference (or
// when the golden is missing) the picture is copied beside the golden as NAME.actual.png.
inline void ExpectPngMatchesGolden(const std::string& path, const std::string& goldenPath) {
    const auto actual = ReadPng(path);
    ASSERT_TRUE(actual) << "cannot read " << path;
    const auto expected = ReadPng(goldenPath);
    std::string actualCopy = goldenPath;
    actualCopy.replace(actualCopy.size() - 4, 4, ".actual.png");
    int differing = -1;
    if (expected && expected->width == actual->width && expected->height == actual->height) {
        differing = 0;
        for (std::size_t i = 0; i < actual->lit.size(); ++i) differing += expected->lit[i] != actual->lit[i];
    }
    if (differing == 0) {
        std::filesystem::remove(actualCopy);
        return;
    }
    std::filesystem::copy_file(path, actualCopy, std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << (differing < 0 ? "no readable golden " + goldenPath
                                    : std::to_string(differing) + " pixels differ from " + goldenPath)
                  << "; the actual picture is " << actualCopy;
}

}  // namespace tavu::test
