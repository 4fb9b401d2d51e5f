#include "image/memory_image.h"

#include <gtest/gtest.h>

#include "fullscreen/view_state.h"

namespace tolmak {
namespace {

TEST(MemoryImage, ClearBufferFillsWithTheDevicesBlankValueAndKeepsWords) {
    for (std::uint16_t blank : {0x0FFF, 0x3FFF}) {
        gImage.BlankValue = blank;
        gImage.ConfigWord = 0x1234;
        gImage.IdWords = {1, 2, 3, 4};
        gImage.DataPresent = true;
        gImage.ProgramTitle = "A.HEX";
        gImage.DataTitle = "B.HEX";
        SetProgramWord(0x3001, 0);
        SetDataByte(0x400, 0);
        ClearBuffer();
        EXPECT_EQ(GetProgramWord(0), blank);
        EXPECT_EQ(GetProgramWord(0x3001), blank);
        EXPECT_EQ(GetDataByte(0x400), 0xFF);
        EXPECT_EQ(gImage.ConfigWord, 0x1234);
        EXPECT_EQ(gImage.IdWords[3], 4);
        EXPECT_FALSE(gImage.DataPresent);
        EXPECT_EQ(gImage.ProgramTitle, "Program Data");
        EXPECT_EQ(gImage.DataTitle, "EE Data");
    }
}

TEST(MemoryImage, FillBlankLeavesFlagsAndTitles) {
    gImage.BlankValue = 0x3FFF;
    gImage.DataPresent = true;
    gImage.ProgramTitle = "A.HEX";
    SetProgramWord(10, 0);
    FillBlank();
    EXPECT_EQ(GetProgramWord(10), 0x3FFF);
    EXPECT_TRUE(gImage.DataPresent);
    EXPECT_EQ(gImage.ProgramTitle, "A.HEX");
}

TEST(MemoryImage, WordsAreSixteenBitPatternsAndAddressesAreBounded) {
    SetProgramWord(7, 0xFFFF);
    EXPECT_EQ(GetProgramWord(7), 0xFFFF);
    SetDataByte(3, 0x1FF);
    EXPECT_EQ(GetDataByte(3), 0x1FF);
    const auto before = gImage;
    for (int bad : {-1, 0x3002, 100000}) SetProgramWord(bad, 0xAAAA);
    for (int bad : {-1, 0x401}) SetDataByte(bad, 0xAA);
    for (int bad : {-1, 4}) SetIdWord(bad, 0xAAAA);
    EXPECT_EQ(gImage.ProgramMemory, before.ProgramMemory);
    EXPECT_EQ(gImage.DataMemory, before.DataMemory);
    EXPECT_EQ(gImage.IdWords, before.IdWords);
    EXPECT_EQ(GetProgramWord(0x3002), 0);
    SetIdWord(2, 0x3FFF);
    EXPECT_EQ(GetIdWord(2), 0x3FFF);
}

}  // namespace
}  // namespace tolmak
