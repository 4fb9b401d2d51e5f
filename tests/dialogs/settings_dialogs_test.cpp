#include "fullscreen/hardware_setup.h"
#include "fullscreen/other_settings.h"
#include "shell_core/hardware_wiring.h"
#include "tests/dialogs/dialog_fixture.h"

namespace tolmak {
namespace {

class OtherSettingsTest : public testing::DialogFixture {};

// The values OK stores, as one comparable record.
struct OtherValues {
    int LptPort, SaveOnExit, ShowProgWindow, ShowDataWindow, Hextype, AutoVerify, ProgramID,
        AutoFileLoad, BlankCheckAfterErase;
    bool operator==(const OtherValues&) const = default;
};
OtherValues otherValues() {
    const Settings& s = gSettings;
    return {gHardware.LptPort, s.SaveOnExit, s.ShowProgWindow, s.ShowDataWindow,      s.Hextype,
            s.AutoVerify,      s.ProgramID,  s.AutoFileLoad,   s.BlankCheckAfterErase};
}
void setOtherValues(const OtherValues& v) {
    Settings& s = gSettings;
    gHardware.LptPort = static_cast<std::int16_t>(v.LptPort);
    s.SaveOnExit = static_cast<std::int16_t>(v.SaveOnExit);
    s.ShowProgWindow = static_cast<std::int16_t>(v.ShowProgWindow);
    s.ShowDataWindow = static_cast<std::int16_t>(v.ShowDataWindow);
    s.Hextype = static_cast<std::int16_t>(v.Hextype);
    s.AutoVerify = static_cast<std::int16_t>(v.AutoVerify);
    s.ProgramID = static_cast<std::int16_t>(v.ProgramID);
    s.AutoFileLoad = static_cast<std::int16_t>(v.AutoFileLoad);
    s.BlankCheckAfterErase = static_cast<std::int16_t>(v.BlankCheckAfterErase);
}
void PrintTo(const OtherValues& v, std::ostream* os) {
    *os << "LPT" << v.LptPort << " save " << v.SaveOnExit << " prog " << v.ShowProgWindow
        << " data " << v.ShowDataWindow << " hex " << v.Hextype << " verify " << v.AutoVerify
        << " id " << v.ProgramID << " load " << v.AutoFileLoad << " blank "
        << v.BlankCheckAfterErase;
}

TEST_F(OtherSettingsTest, KeyScriptsStoreOnOkOnly) {
    const OtherValues base{1, 1, 1, 1, 8, 1, 0, 0, 1};
    struct Case {
        const char* name;
        OtherValues start;
        const char* keys;
        OtherValues expected;
    };
    const Case cases[] = {
        {"unchanged", base, "Enter", base},
        {"LPT4 shows LPT1 and stores 1", {4, 1, 1, 1, 8, 1, 0, 0, 1}, "Enter", base},
        {"LPT2", base, "Down Space Enter", {2, 1, 1, 1, 8, 1, 0, 0, 1}},
        {"Down on LPT3 wraps to LPT1",
         {3, 1, 1, 1, 8, 1, 0, 0, 1},
         "Down Down Down Space Enter",
         base},
        {"HexType off gives 16",
         base,
         "Tab Down Down Down Space Enter",
         {1, 1, 1, 1, 16, 1, 0, 0, 1}},
        {"HexType on gives 8",
         {1, 1, 1, 1, 16, 1, 0, 0, 1},
         "Tab Up Up Up Up Up Space Enter",
         base},
        {"Up on Save On Exit reaches the last box",
         base,
         "Tab Up Space Enter",
         {1, 1, 1, 1, 8, 1, 0, 0, 0}},
        {"Show Data off", base, "Tab Down Down Space Enter", {1, 1, 1, 0, 8, 1, 0, 0, 1}},
        {"every flag flipped",
         base,
         "Tab Space Down Space Down Space Down Down Space Down Space Down Space Down Space Enter",
         {1, 0, 0, 0, 8, 0, 1, 1, 0}},
        {"Esc", base, "Down Space Tab Space Escape", base},
        {"Enter on Cancel", base, "Down Space Tab Tab Enter", base},
        {"Cancel then OK stores",
         base,
         "Down Space Tab Tab Tab Enter",
         {2, 1, 1, 1, 8, 1, 0, 0, 1}},
        {"Space on OK", base, "Down Space Tab Tab Tab Space Enter", base},
    };
    for (const Case& c : cases) {
        restart();
        setOtherValues(c.start);
        keys(c.keys);
        OtherSettingsDialog();
        EXPECT_EQ(otherValues(), c.expected) << c.name;
        EXPECT_EQ(recordingFrontEnd().redraws, std::vector<std::string>{"programView:0"}) << c.name;
        EXPECT_TRUE(keyEventsEnabled());
    }
}

TEST_F(OtherSettingsTest, BoxesAtTheirPlaces) {
    gHardware.LptPort = 4;
    gSettings.Hextype = 16;
    EXPECT_THROW(OtherSettingsDialog(), KeyScriptExhausted);
    // Window 7 from column 13, row 6: window row r, column c is screen row 5 + r, column 12 + c.
    EXPECT_EQ(text(8, 22, 4), "LPT1");
    EXPECT_TRUE(marked(8, 18));
    EXPECT_FALSE(marked(9, 18));
    EXPECT_EQ(text(8, 32, 12), "Save On Exit");
    EXPECT_EQ(text(11, 28, 22), "( ) HexType INH8M [16]");
    EXPECT_FALSE(marked(11, 28));
    EXPECT_EQ(text(15, 32, 32), "Blank Check After Erase [ON|OFF]");
    EXPECT_EQ(text(18, 31, 10), "< Cancel >");
    EXPECT_EQ(text(18, 45, 6), "< OK >");
    // LPT boxes in text colour 6, the others in 1, on light grey.
    EXPECT_EQ(attr(8, 22), 0x76);
    EXPECT_EQ(attr(8, 32), 0x71);
}

TEST_F(OtherSettingsTest, FunctionKeysStartNoCommandWhileOpen) {
    int runs = 0;
    bindKey({62, KeyMatch::ScanOnly, 0, [&] { ++runs; }});  // F4
    EnableKeyEvents();
    keys("F4 Down F4 Space Enter");
    OtherSettingsDialog();
    EXPECT_EQ(gHardware.LptPort, 2);  // the keys reached the dialog
    EXPECT_EQ(runKeyEvents(), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(keyEventsEnabled());
}

class HardwareSetupTest : public testing::DialogFixture {};

struct Wiring {
    int OutHi, OutLo, ClkHi, ClkLo, VddOn, VddOff, VppOn, VppOff, VppOn2, VppOff2, DataIn, Dneg;
    bool operator==(const Wiring&) const = default;
};
Wiring wiring() {
    const HardwareProfile& h = gHardware;
    return {h.OutHi, h.OutLo,  h.ClkHi,  h.ClkLo,   h.VddOn,  h.VddOff,
            h.VppOn, h.VppOff, h.VppOn2, h.VppOff2, h.DataIn, h.Dneg};
}
void setWiring(const Wiring& w) {
    HardwareProfile& h = gHardware;
    auto v = [](int x) { return static_cast<std::int16_t>(x); };
    h.OutHi = v(w.OutHi), h.OutLo = v(w.OutLo), h.ClkHi = v(w.ClkHi), h.ClkLo = v(w.ClkLo);
    h.VddOn = v(w.VddOn), h.VddOff = v(w.VddOff), h.VppOn = v(w.VppOn), h.VppOff = v(w.VppOff);
    h.VppOn2 = v(w.VppOn2), h.VppOff2 = v(w.VppOff2), h.DataIn = v(w.DataIn), h.Dneg = v(w.Dneg);
}
void PrintTo(const Wiring& w, std::ostream* os) {
    *os << "out " << w.OutHi << "/" << w.OutLo << " clk " << w.ClkHi << "/" << w.ClkLo << " vdd "
        << w.VddOn << "/" << w.VddOff << " vpp " << w.VppOn << "/" << w.VppOff << " vpp2 "
        << w.VppOn2 << "/" << w.VppOff2 << " in " << w.DataIn << " neg " << w.Dneg;
}

constexpr Wiring kDefault{0, 1, 0, 2, 4, 0, 8, 0, 16, 0, 64, 1};

TEST_F(HardwareSetupTest, KeyScriptsApplyTheWiring) {
    struct Case {
        const char* name;
        Wiring start;
        const char* keys;
        Wiring expected;
    };
    const Case cases[] = {
        {"default round trip", kDefault, "Enter", kDefault},
        {"both zero gives D0 with Neg", {0, 0, 0, 2, 4, 0, 8, 0, 16, 0, 64, 1}, "Enter", kDefault},
        {"on value 3 shows D1",
         {0, 1, 0, 2, 3, 0, 8, 0, 16, 0, 64, 1},
         "Enter",
         {0, 1, 0, 2, 2, 0, 8, 0, 16, 0, 64, 1}},
        // A value past the port byte shows no box; OK gives back what was shown.
        {"on value 256 shows no box",
         {0, 1, 0, 2, 256, 0, 8, 0, 16, 0, 64, 1},
         "Enter",
         {0, 1, 0, 2, 0, 0, 8, 0, 16, 0, 64, 1}},
        {"DataIn 4 shows no box",
         {0, 1, 0, 2, 4, 0, 8, 0, 16, 0, 4, 1},
         "Enter",
         {0, 1, 0, 2, 4, 0, 8, 0, 16, 0, 0, 1}},
        // OutData to D7 (Down wraps from D0 up to D7), then its Neg off.
        {"OutData D7 active high",
         kDefault,
         "Up Space Tab Space Enter",
         {128, 0, 0, 2, 4, 0, 8, 0, 16, 0, 64, 1}},
        // Space on the checked box does nothing.
        {"Space on the checked bit", kDefault, "Space Enter", kDefault},
        // Through every column to Data In: BUSY and Neg off.
        {"Data In BUSY, not inverted",
         kDefault,
         "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Up Space Tab Space Enter",
         {0, 1, 0, 2, 4, 0, 8, 0, 16, 0, 128, 0}},
        {"Vdd Neg",
         kDefault,
         "Tab Tab Tab Tab Tab Space Enter",
         {0, 1, 0, 2, 0, 4, 8, 0, 16, 0, 64, 1}},
        {"Esc after changes", kDefault, "Up Space Tab Space Escape", kDefault},
        {"Enter on Cancel", kDefault,
         "Up Space Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Enter", kDefault},
    };
    for (const Case& c : cases) {
        restart();
        setWiring(c.start);
        keys(c.keys);
        HardwareSetupDialog();
        EXPECT_EQ(wiring(), c.expected) << c.name;
        EXPECT_TRUE(keyEventsEnabled());
    }
}

TEST_F(HardwareSetupTest, DefaultWiringShown) {
    EXPECT_THROW(HardwareSetupDialog(), KeyScriptExhausted);
    // Window 7 from column 5, row 5: window row r, column c is screen row 4 + r, column 4 + c.
    EXPECT_EQ(text(7, 10, 58), "OutData   Clock     Vdd       Vpp       Vpp1       Data In");
    const struct {
        int row, column;
        bool marked;
    } boxes[] = {
        {9, 10, true},    // OutData D0
        {18, 10, true},   // OutData Neg
        {10, 20, true},   // Clock D1
        {9, 20, false},   // Clock D0
        {11, 30, true},   // Vdd D2
        {18, 30, false},  // Vdd Neg
        {12, 40, true},   // Vpp D3
        {13, 50, true},   // Vpp1 D4
        {15, 60, true},   // ACK
        {16, 60, false},  // BUSY
        {18, 60, true},   // Data In Neg
    };
    for (const auto& b : boxes) EXPECT_EQ(marked(b.row, b.column), b.marked) << b.row << b.column;
    EXPECT_EQ(text(12, 60, 10), "( ) ERROR ");
    EXPECT_EQ(text(15, 64, 3), "ACK");

    // The arrows move inside a column: Vdd from D0 down to D5.
    restart();
    keys("Tab Tab Tab Tab Down Down Down Down Down Space Enter");
    HardwareSetupDialog();
    EXPECT_EQ(gHardware.VddOn, 32);
}

TEST(WiringTest, DecodeAndApply) {
    EXPECT_EQ(highestBit(0), 0);
    EXPECT_EQ(highestBit(1), 0);
    EXPECT_EQ(highestBit(3), 1);
    EXPECT_EQ(highestBit(128), 7);
    HardwareProfile p;
    p.DataIn = 8;
    p.Dneg = 0;
    WiringMarks m = decodeWiring(p);
    EXPECT_EQ(m.dataInBit, 3);
    EXPECT_FALSE(m.dataInNeg);
    EXPECT_EQ(m.bit[1], 1);
    EXPECT_TRUE(m.neg[1]);
    m.dataInBit = -1;
    applyWiring(m, p);
    EXPECT_EQ(p.DataIn, 0);
    EXPECT_EQ(p.ClkLo, 2);
    EXPECT_EQ(p.ClkHi, 0);
}

}  // namespace
}  // namespace tolmak
