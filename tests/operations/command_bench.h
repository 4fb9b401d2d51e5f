#pragma once
// A device-command test bench: the program folder with the shipped catalogue, the current folder
// for SN.INI, the simulated programmer on a virtual clock, and the recorder answering prompts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "catalogue/device_catalogue.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"
#include "operations/device_commands.h"
#include "operations/device_operations.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "operations/serial_number.h"
#include "program_folder.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"
#include "sim_bench.h"

namespace tolmak::testing {

class CommandBench : public ProgramFolder {
  protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        std::filesystem::copy_file(TOLMAK_SHIPPED_CATALOGUE, folder_ / "DEVICE.INI");
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        bench_ = std::make_unique<SimBench>();
        gSerial = {};
        ShowInsertPrompt = true;
        resetBoxes();
        setWaitMode(WaitMode::Skip);
    }
    void TearDown() override {
        bench_.reset();
        std::filesystem::current_path(previousFolder_);
        ProgramFolder::TearDown();
    }

    // Makes the catalogue's device current and puts a fresh part of it into the socket.
    template <typename Part = sim::SimulatedPic>
    Part& select(const std::string& name) {
        gDevice.Name = name;
        SelectDevice(kSelectByName);
        EXPECT_EQ(gDevice.Name, name);
        ClearBuffer();
        Part& part = bench_->insert<Part>(name);
        bench_->initPort();
        resetBoxes();
        setWaitMode(WaitMode::Skip);
        return part;
    }
    void loadHex(const std::string& file) {
        openProgramFileNamed(std::string(TOLMAK_HEX_FIXTURES) + "/" + file, 1);
    }
    OpResult run(DeviceCommandId id) {
        shownMessages().clear();
        return runDeviceCommand(id);
    }
    // The message boxes' second lines, which carry the report.
    std::vector<std::string> reports() const {
        std::vector<std::string> lines;
        for (const auto& m : shownMessages()) lines.push_back(m.line2);
        return lines;
    }
    // The last message box, or an empty one (and a failure) when none was shown, so that a
    // command that shows nothing fails its test instead of crashing the test program.
    ShownMessage lastMessage() const {
        if (shownMessages().empty()) {
            ADD_FAILURE() << "no message box was shown";
            return {};
        }
        return shownMessages().back();
    }
    bool linesIdle() {
        const sim::BoardLines l = bench_->board().lines();
        return !l.vdd && !l.vpp && !l.vpp2 && !l.clk && !l.dataOut;
    }
    std::vector<std::string> rules() { return rulesOf(*bench_->board().part()); }

    std::unique_ptr<SimBench> bench_;
    std::filesystem::path previousFolder_;
};

}  // namespace tolmak::testing
