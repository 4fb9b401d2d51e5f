#include "fullscreen/id_settings.h"

#include "operations/id_words.h"
#include "operations/status_lines.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

class IdSettingsTest : public testing::DialogFixture {};

// The words the panel takes from the checksum it worked out.
constexpr IdWordArray kChecksumNibbles{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
constexpr const char* kClear8 = "BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace ";
constexpr const char* kClear4 = "BSpace BSpace BSpace BSpace ";

TEST_F(IdSettingsTest, KeyScriptsSetTypeAndWords) {
    struct Case {
        const char* name;
        int family;
        int type;
        IdWordArray ids;
        std::string keys;
        int expectedType;
        IdWordArray expected;
    };
    const std::uint32_t checksum = 0x1003BFF;
    const Case cases[] = {
        {"Individual 1F, 14-bit",
         kFamilyEeprom14,
         3,
         {9, 9, 9, 9},
         std::string("Tab ") + kClear8 + "=1F Enter",
         3,
         {0, 0, 0, 0x1F}},
        {"Individual A, 12-bit",
         kFamilyEprom12,
         3,
         {9, 9, 9, 9},
         std::string("Tab ") + kClear4 + "=A Enter",
         3,
         {0, 0, 0, 0xA}},
        {"typed lower case is upper-cased",
         kFamilyEeprom14,
         3,
         {0, 0, 0, 0},
         std::string("Tab ") + kClear8 + "=1f2e Enter",
         3,
         {0, 0, 0x1F, 0x2E}},
        {"two digits masked with 7F",
         kFamilyEeprom14,
         3,
         {0, 0, 0, 0},
         std::string("Tab ") + kClear8 + "=FF Enter",
         3,
         {0, 0, 0, 0x7F}},
        {"non-hex leaves its word",
         kFamilyEeprom14,
         3,
         {5, 6, 7, 8},
         std::string("Tab ") + kClear8 + "=1122XZ Enter",
         3,
         {0, 0x11, 0x22, 8}},
        // With the checksum type the panel redrawn afterwards puts the checksum into the words.
        {"checksum", kFamilyEeprom14, 2, {1, 2, 3, 4}, "Space Enter", 1, kChecksumNibbles},
        {"to the counter by Space",
         kFamilyEeprom14,
         1,
         {0, 0, 0, 0},
         "Down Space Enter",
         2,
         {3, 0xB, 0xF, 0xF}},
        {"arrows step forward without marking",
         kFamilyEeprom14,
         2,
         {1, 2, 3, 4},
         "Up Up Enter",
         2,
         {1, 2, 3, 4}},
        {"Up from Individual wraps to checksum",
         kFamilyEeprom14,
         3,
         {1, 2, 3, 4},
         "Up Up Up Down Space Enter",
         2,
         {1, 2, 3, 4}},
        {"Esc", kFamilyEeprom14, 2, {1, 2, 3, 4}, "Down Down Space Escape", 2, {1, 2, 3, 4}},
        {"Enter on Cancel",
         kFamilyEeprom14,
         2,
         {1, 2, 3, 4},
         "Down Space Tab Tab Enter",
         2,
         {1, 2, 3, 4}},
        {"Cancel, then OK",
         kFamilyEeprom14,
         2,
         {1, 2, 3, 4},
         "Down Down Space Tab Tab Tab Enter",
         3,
         {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        restart();
        gDevice.Family = static_cast<std::int16_t>(c.family);
        gSettings.IDType = static_cast<std::int16_t>(c.type);
        gImage.IdWords = c.ids;
        Checksum = checksum;
        keys(c.keys);
        IdSettingsDialog();
        EXPECT_EQ(gSettings.IDType, c.expectedType) << c.name;
        IdWordArray expected = c.expected;
        if (expected == kChecksumNibbles)
            for (int k = 0; k < kIdWordCount; ++k)
                expected[static_cast<std::size_t>(k)] =
                    static_cast<std::uint16_t>((Checksum >> (12 - 4 * k)) & 0xF);
        EXPECT_EQ(gImage.IdWords, expected) << c.name;
        EXPECT_EQ(recordingFrontEnd().redraws, std::vector<std::string>{"statusPanel"}) << c.name;
        EXPECT_TRUE(keyEventsEnabled());
    }
}

// Window 7 from column 22, row 8: window row r, column c is screen row 7 + r, column 21 + c.
TEST_F(IdSettingsTest, FieldWidthByFamily) {
    gSettings.IDType = 1;
    Checksum = 0x12AB;
    EXPECT_THROW(IdSettingsDialog(), KeyScriptExhausted);
    EXPECT_EQ(text(8, 37, 13), " ID Settings ");
    EXPECT_EQ(text(10, 27, 16), "(\x04) Use CheckSum");
    EXPECT_EQ(text(14, 35, 3), "ID:");
    EXPECT_EQ(text(14, 39, 10), "01020A0B  ");
    EXPECT_EQ(attr(14, 47), 0x07);  // nine cells wide
    EXPECT_EQ(attr(14, 48), 0x70);
    EXPECT_EQ(text(16, 30, 10), "< Cancel >");
    EXPECT_EQ(text(16, 44, 6), "< OK >");

    restart();
    gDevice.Family = kFamilyEprom12;
    gSettings.IDType = 3;
    gImage.IdWords = {0x21, 0x13, 0x0C, 0x7F};
    EXPECT_THROW(IdSettingsDialog(), KeyScriptExhausted);
    EXPECT_EQ(text(14, 39, 6), "13CF  ");  // 12-bit IDs cut to one digit
    EXPECT_EQ(attr(14, 43), 0x07);
    EXPECT_EQ(attr(14, 44), 0x70);
}

TEST(IdWordsTest, ChecksumTextAndApplyRules) {
    EXPECT_EQ(checksumIdText(0x12AB, 8), "01020A0B");
    EXPECT_EQ(checksumIdText(0x112AB, 4), "12AB");
    EXPECT_EQ(idFieldText(2, {1, 0x2F, 0x83, 4}, 8, 0x12AB), "012F0304");
    EXPECT_EQ(idFieldText(3, {1, 0x2F, 0x83, 4}, 4, 0x12AB), "1F34");
    IdWordArray ids{9, 9, 9, 9};
    // With 8 characters the checksum type stores the checksum digits, whatever was typed.
    applyIdText("11", kIdTypeChecksum, 8, 0x3BFF, ids);
    EXPECT_EQ(ids, (IdWordArray{3, 0xB, 0xF, 0xF}));
    // With 4 characters the typed text is stored.
    applyIdText("12", kIdTypeChecksum, 4, 0x3BFF, ids);
    EXPECT_EQ(ids, (IdWordArray{0, 0, 1, 2}));
    applyIdText("G1", kIdTypeIndividual, 4, 0, ids);
    EXPECT_EQ(ids, (IdWordArray{0, 0, 1, 1}));  // "G" leaves ID word 2
}

}  // namespace
}  // namespace tolmak
