// The VGA font read from fonts-pc: glyph shapes, the ninth column, and a
// missing font named with the package that brings it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shared/font.h"
#include "support.h"

namespace {

TEST(font, glyphsAreTheVgaShapes) {
    for (drift::fontface face : {drift::fontface::vga9, drift::fontface::vga8}) {
        drift::font f;
        std::string error;
        ASSERT_TRUE(drift::loadfont(face, f, error)) << error;
        EXPECT_EQ(f.cellwidth(), face == drift::fontface::vga9 ? 9 : 8);
        for (int y = 0; y < 16; y++) {
            EXPECT_EQ(f.rows[0xDB][y], 0xFF);
            EXPECT_EQ(f.rows[' '][y], 0);
            EXPECT_EQ(f.rows[0x00][y], 0);
        }
        // 'A': a point on row 2, the bar on row 7, blank above and below
        EXPECT_EQ(f.rows['A'][1], 0x00);
        EXPECT_EQ(f.rows['A'][2], 0x10);
        EXPECT_EQ(f.rows['A'][7], 0xFE);
        EXPECT_EQ(f.rows['A'][12], 0x00);
        // the ROM's upper half block is 7 rows, not 8
        EXPECT_EQ(f.rows[0xDF][6], 0xFF);
        EXPECT_EQ(f.rows[0xDF][7], 0x00);
    }
}

TEST(font, ninthColumnRepeatsTheEighthForLineGraphicsOnly) {
    drift::font f;
    std::string error;
    ASSERT_TRUE(drift::loadfont(drift::fontface::vga9, f, error)) << error;
    int inked = 0;
    for (int y = 0; y < 16; y++) {
        EXPECT_EQ(f.pixel(0xC4, 8, y), f.pixel(0xC4, 7, y)) << y;
        inked += f.pixel(0xC4, 8, y);
        EXPECT_FALSE(f.pixel('A', 8, y));
        // the identity sign's bars reach column 7 but are not line graphics
        EXPECT_FALSE(f.pixel(0xF0, 8, y));
        EXPECT_TRUE(f.pixel(0xDB, 8, y));
    }
    EXPECT_EQ(inked, 1);
}

TEST(font, missingFontNamesThePackage) {
    testing_support::scratch empty;
    setenv("DRIFT_FONTDIR", empty.path().c_str(), 1);
    drift::font f;
    std::string error;
    EXPECT_FALSE(drift::loadfont(drift::fontface::vga9, f, error));
    EXPECT_NE(error.find(empty.path() + "/Px_IBM_VGA9.ttf: font not found"), std::string::npos) << error;
    EXPECT_NE(error.find("fonts-pc"), std::string::npos);
    // a file that is no font
    empty.write("Px_IBM_VGA8.ttf", "not a font");
    EXPECT_FALSE(drift::loadfont(drift::fontface::vga8, f, error));
    EXPECT_NE(error.find("not a font FreeType can read"), std::string::npos) << error;
    unsetenv("DRIFT_FONTDIR");
}

} // namespace
