// The 14-bit EEPROM family: every location is loaded, written in a timed write cycle and read
// back; the Erase command's bulk erase and clear-protection cycles.
#include <algorithm>

#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "operations/device_operations.h"
#include "operations/device_passes.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr int kBulkEraseUnits = 15;
constexpr int kClearUnits = 12;
constexpr int kDataClearSettleUnits = 100;

int writeCommandFor(WriteStart start) {
    return start == WriteStart::WriteOnly ? kCmdBeginProgrammingOnly : kCmdBeginProgramming;
}

// Loads a word at the current location, writes it and reads it back through the pass's masks;
// the word read.
std::uint16_t writeAndReadBack(const Pass& p, std::uint16_t value, int writeCommand, int wait) {
    SendCommand(p.load);
    LoadWord(value);
    SendCommand(writeCommand);
    CoarseWait(wait);
    SendCommand(p.read);
    return ReadWord() & p.mask;
}

// The four ID words, written after Load Configuration; a failure names the ID word.
Stop writeIdWords() {
    loadConfigurationArea(blank());
    const int idWait = writeWaitAtLeast(kIdWriteUnits);
    const Pass ids = passFor(0);
    for (int k = 0; k < kIdWordCount; ++k) {
        const std::uint16_t value = GetIdWord(k);
        const std::uint16_t r = writeAndReadBack(ids, value, kCmdBeginProgramming, idWait);
        if (r != value) return idWordFailed(k, value, r);
        SendCommand(kCmdIncrementAddress);
    }
    return {};
}

// Each clear-protection cycle: the two clear commands under one begin programming.
void clearProtection(int wait) {
    SendCommand(kCmdClearProtection1);
    SendCommand(kCmdClearProtection2);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(wait);
}

// Loads the blank value into every memory, then erases data and program memory, each bulk erase
// under its own begin programming: the parts specify no meaning for both under one.
void bulkErase(std::uint16_t b) {
    PoweredUp power;
    SendCommand(kCmdLoadConfiguration);
    LoadWord(b);
    SendCommand(kCmdLoadProgramData);
    LoadWord(b);
    SendCommand(kCmdLoadDataMemory);
    LoadWord(b);
    SendCommand(kCmdBulkEraseData);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(kBulkEraseUnits);
    SendCommand(kCmdBulkEraseProgram);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(kBulkEraseUnits);
}

}  // namespace

Stop timedWritePass(const Pass& p) {
    const DeviceTraits traits = currentTraits();
    const int writeCommand = writeCommandFor(traits.writeStart);
    for (int a = 0; a < p.count; ++a) {
        if (progressAt(a, p.count)) return cancelledAt(a, p.count);
        // Erased program words are left as they are; data bytes are all written.
        if (p.data || (GetProgramWord(a) & blank()) != blank()) {
            const std::uint16_t value = p.entry(a);
            const std::uint16_t r = writeAndReadBack(p, value, writeCommand, traits.writeUnits);
            if (r != value) return programFailed(a, value, r);
        }
        SendCommand(kCmdIncrementAddress);
    }
    if (!p.data && gSettings.ProgramID == 1) return writeIdWords();
    return {};
}

int writeWaitAtLeast(int fixedUnits) {
    // The first EEPROM parts take longer for one write than the fixed waits allow.
    if (!familyTraits(gDevice.Family).timedWriteCycles) return fixedUnits;
    return std::max(fixedUnits, currentTraits().writeUnits);
}

OpResult EraseDevice() {
    if (currentFlash()) return eraseFlashPart(false);
    const std::uint16_t b = blank();
    // The clearing cycles of the older parts last as long as their writes.
    const int clearWait = writeWaitAtLeast(kClearUnits);
    if (currentTraits().erase == EraseSequence::BulkEraseThenClearProtection) bulkErase(b);
    {
        PoweredUp power;
        SendCommand(kCmdLoadConfiguration);
        LoadWord(b);
        for (int i = 0; i < kConfigWordSteps; ++i) SendCommand(kCmdIncrementAddress);
        clearProtection(clearWait);
    }
    {
        PoweredUp power;
        CoarseWait(kDataClearSettleUnits);
        SendCommand(kCmdLoadDataMemory);
        LoadWord(b);
        clearProtection(clearWait);
    }
    return OpResult::Ok;
}

}  // namespace tolmak
