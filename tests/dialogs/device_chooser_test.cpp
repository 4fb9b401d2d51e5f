#include "fullscreen/device_chooser.h"

#include <unistd.h>

#include <fstream>

#include "catalogue/device_catalogue.h"
#include "fullscreen/text_front_end.h"
#include "platform/own_path.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tui/screen.h"

namespace tolmak {
namespace {

// A program folder whose catalogue holds a number of devices named D0, D1, ...
class DeviceChooserTest : public testing::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tolmak-chooser-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
        std::filesystem::create_directories(folder_);
        overrideExecutablePath(folder_ / "tolmak");
        resetSelectionState();
    }
    void TearDown() override {
        overrideExecutablePath({});
        std::filesystem::remove_all(folder_);
        DialogFixture::TearDown();
    }
    std::vector<std::string> useDevices(int count) {
        std::ofstream out(folder_ / "DEVICE.INI", std::ios::binary);
        out << "FUSES 1 - - - - - - - - - CP0 PWRTE WDTE\r\n";
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("D" + std::to_string(i));
            out << names.back() << " 1024 64 1 1 18 0 20 0 0 1\r\n";
        }
        return names;
    }
    std::filesystem::path folder_;
    static inline int n_ = 0;
};

// Window 7 from column 2, row 3: window row r, column c is screen row 2 + r, column 1 + c.
TEST_F(DeviceChooserTest, SixtySixDevicesFitOnePage) {
    const auto names = useDevices(66);
    EXPECT_THROW(text::DeviceChooser(names), KeyScriptExhausted);
    EXPECT_EQ(text(3, 37, 8), " Device ");
    EXPECT_EQ(text(5, 5, 6), "  0: D");
    EXPECT_EQ(text(21, 5, 7), " 16: D1");
    EXPECT_EQ(text(5, 23, 7), " 17: D1");
    EXPECT_EQ(text(19, 59, 7), " 65: D6");
    EXPECT_EQ(text(21, 60, 7), "Device:");
    EXPECT_EQ(row(19).find("<Key Down>"), std::string::npos);
    // The entries alternate between text colours 0 and 4.
    EXPECT_EQ(attr(5, 8), 0x70);
    EXPECT_EQ(attr(6, 8), 0x74);
}

TEST_F(DeviceChooserTest, SixtySevenDevicesTakeTwoPages) {
    const auto names = useDevices(67);
    keys("Up");  // nothing on page 1
    EXPECT_THROW(text::DeviceChooser(names), KeyScriptExhausted);
    EXPECT_EQ(text(18, 59, 8), " 64: D64");
    EXPECT_EQ(text(19, 59, 5), "     ");
    EXPECT_EQ(text(19, 64, 10), "<Key Down>");
    EXPECT_EQ(attr(19, 64), 0x71);

    restart();
    keys("Down Down");  // the second Down does nothing on page 2
    EXPECT_THROW(text::DeviceChooser(names), KeyScriptExhausted);
    EXPECT_EQ(text(5, 10, 8), "<Key Up>");
    EXPECT_EQ(text(6, 5, 6), "  2: D");
    // Page 1 drew 65 entries, so the colours carry on with colour 4.
    EXPECT_EQ(attr(6, 8), 0x74);
    EXPECT_EQ(attr(7, 8), 0x70);
    EXPECT_EQ(text(21, 5, 7), " 17: D1");
    EXPECT_EQ(text(5, 23, 7), " 18: D1");
    EXPECT_EQ(text(19, 59, 7), " 66: D6");
    EXPECT_EQ(row(19).find("<Key Down>"), std::string::npos);
    EXPECT_EQ(text(21, 60, 7), "Device:");

    restart();
    keys("Down Up");
    EXPECT_THROW(text::DeviceChooser(names), KeyScriptExhausted);
    EXPECT_EQ(text(5, 5, 6), "  0: D");
    EXPECT_EQ(row(5).find("<Key Up>"), std::string::npos);
}

TEST_F(DeviceChooserTest, TypedNumberMakesTheDeviceCurrent) {
    const auto names = useDevices(67);
    const struct {
        const char* keys;
        const char* device;
    } cases[] = {
        {"=12 Enter", "D12"},
        {"Enter", "D0"},  // an empty field is device 0
        {"Down =66 Enter", "D66"},
        {"=999 Enter BSpace BSpace BSpace =5 Enter", "D5"},  // 999 is ignored
        {"=67 Enter Escape", "PIC16C84"},
        {"=3 Escape", "PIC16C84"},
        {"=3 Tab Enter", "D3"},
    };
    for (const auto& c : cases) {
        restart();
        keys(c.keys);
        text::DeviceChooser(names);
        EXPECT_EQ(gDevice.Name, c.device) << c.keys;
    }
}

// A device whose fuse set the catalogue lacks is refused with the warning box; the chooser is
// gone with the box, and the screen is the one from before the chooser, cell for cell.
TEST_F(DeviceChooserTest, ARefusedDeviceLeavesTheScreenAsItWasBeforeTheChooser) {
    {
        std::ofstream out(folder_ / "DEVICE.INI", std::ios::binary);
        out << "FUSES 1 - - - - - - - - - CP0 PWRTE WDTE\r\n"
            << "D0 1024 64 1 1 18 0 20 0 0 1\r\n"
            << "D1 1024 64 1 7 18 0 20 0 0 1\r\n";  // fuse set 7 is not defined
    }
    FrontEndScope boxes(textFrontEnd());
    for (int r = 1; r <= 25; ++r)
        printAt(r, 1, std::string(80, static_cast<char>('A' + r)), r % 16, r % 8);
    std::vector<std::string> before;
    std::vector<int> colours;
    for (int r = 1; r <= 25; ++r) {
        before.push_back(row(r));
        colours.push_back(attr(r, 40));
    }
    keys("=1 Enter");
    // The warning stands until Esc; at that moment it is the only box on the screen.
    bool warned = false;
    setKeyInterceptor([&](const KeyPress& press, std::uint8_t) {
        if (press.scan == kScanEsc) {
            warned = true;
            for (int r = 1; r <= 25; ++r)
                EXPECT_EQ(row(r).find("Device:"), std::string::npos) << "row " << r << row(r);
        }
        return false;
    });
    keys("Escape");
    text::DeviceChooser({"D0", "D1"});
    setKeyInterceptor(nullptr);
    EXPECT_TRUE(warned);
    EXPECT_EQ(gDevice.Name, "PIC16C84");
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row(r), before[static_cast<std::size_t>(r - 1)]) << "row " << r;
        EXPECT_EQ(attr(r, 40), colours[static_cast<std::size_t>(r - 1)]) << "row " << r;
    }
}

}  // namespace
}  // namespace tolmak
