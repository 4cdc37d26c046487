/*
 * Checks SafePicFileName and NumberedFileName: separators, control bytes, leading dots and invalid
 * UTF-8 bytes each become an underscore, an empty name takes the given fallback, and long or
 * numbered names are cut to 255 bytes, keeping a short extension and never splitting a multi-byte
 * sequence.
 */
#include "core/PicFileName.h"

#include <gtest/gtest.h>

TEST(PicFileName, UnsafeNamesAreMended) {
    struct Case {
        std::string Name, Safe;
    } cases[] = {
        {"b.jpg", "b.jpg"},
        {"a/b.jpg", "a_b.jpg"},
        {"a\\b.jpg", "a_b.jpg"},
        {std::string("a\0b.jpg", 7), "a_b.jpg"},
        {"tab\there\n.jpg", "tab_here_.jpg"},
        {".", "_"},
        {"..", "__"},
        {".hidden.jpg", "_hidden.jpg"},
        {"a..b.jpg", "a..b.jpg"},
        {"\xFF\xFE.jpg", "__.jpg"},
        {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
        {"\xC3.jpg", "_.jpg"},                // cut sequence
        {"\xC0\xAF.jpg", "__.jpg"},           // overlong "/"
        {"\xED\xA0\x80.jpg", "___.jpg"},      // surrogate
        {"\xF4\x90\x80\x80.jpg", "____.jpg"}, // above U+10FFFF
        {"\xF0\x9F\x90\xA6.png", "\xF0\x9F\x90\xA6.png"},
        {"", "fallback.jpg"},
        {"what?.jpg", "what?.jpg"},
    };
    // The fallback is returned only for the empty name; every other name is mended in place.
    for (const Case& c : cases)
        EXPECT_EQ(SafePicFileName(c.Name, "fallback.jpg"), c.Safe) << c.Name;
}

TEST(PicFileName, LongNamesAreCutKeepingTheExtension) {
    std::string stem(300, 'a');
    // 300 + 5 bytes are too many, so the stem is cut to 250 and ".jpeg" kept: 255 in all.
    EXPECT_EQ(SafePicFileName(stem + ".jpeg", "x"), std::string(250, 'a') + ".jpeg");
    // An overlong "extension" is not kept whole.
    std::string noExtension = stem + "." + std::string(40, 'b');
    // The 41-byte tail is too long to keep, so the plain first 255 bytes remain.
    EXPECT_EQ(SafePicFileName(noExtension, "x"), noExtension.substr(0, 255));
    // A cut never splits a character.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xC3\xA9";
    std::string cut = SafePicFileName(wide + ".jpg", "x");
    EXPECT_LE(cut.size(), 255u);
    // 251 bytes of stem would fit beside ".jpg" but split a two-byte pair, so 250 are kept: 254 in
    // all.
    EXPECT_EQ(cut, wide.substr(0, 250) + ".jpg");
}

TEST(PicFileName, NumberedNamesStayWithinTheLimit) {
    EXPECT_EQ(NumberedFileName("b.jpg", 0), "b.jpg");
    EXPECT_EQ(NumberedFileName("b.jpg", 2), "(2)b.jpg");
    std::string full = std::string(251, 'a') + ".jpg";
    // 251 + 4 bytes already fill 255, so the 4-byte "(12)" prefix takes 4 bytes from the stem,
    // leaving 247.
    EXPECT_EQ(NumberedFileName(full, 12), "(12)" + std::string(247, 'a') + ".jpg");
}
