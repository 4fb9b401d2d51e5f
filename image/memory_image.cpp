#include "image/memory_image.h"

#include "catalogue/device_descriptor.h"

namespace tolmak {

MemoryImage gImage;

namespace {
template <typename Buffer>
bool inside(const Buffer& buffer, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < buffer.size();
}
}  // namespace

std::uint16_t GetProgramWord(int address) {
    return inside(gImage.ProgramMemory, address) ? gImage.ProgramMemory[address] : 0;
}

void SetProgramWord(int address, std::uint16_t word) {
    if (inside(gImage.ProgramMemory, address)) gImage.ProgramMemory[address] = word;
}

std::uint16_t GetDataByte(int address) {
    return inside(gImage.DataMemory, address) ? gImage.DataMemory[address] : 0;
}

void SetDataByte(int address, std::uint16_t value) {
    if (inside(gImage.DataMemory, address)) gImage.DataMemory[address] = value;
}

std::uint16_t GetIdWord(int k) {
    return inside(gImage.IdWords, k) ? gImage.IdWords[k] : 0;
}

void SetIdWord(int k, std::uint16_t word) {
    if (inside(gImage.IdWords, k)) gImage.IdWords[k] = word;
}

void fillBlank(MemoryImage& image) {
    image.ProgramMemory.fill(image.BlankValue);
    image.DataMemory.fill(0xFF);
}

void FillBlank() {
    fillBlank(gImage);
}

void clearBuffer(MemoryImage& image) {
    fillBlank(image);
    image.DataPresent = false;
    // The second configuration word belongs to the contents a fresh image of the device starts
    // without; the first stays, as the settings file remembers it.
    image.ConfigWord2 = image.BlankValue;
    image.ProgramTitle = kEmptyProgramTitle;
    image.DataTitle = kEmptyDataTitle;
}

void ClearBuffer() {
    clearBuffer(gImage);
}

std::uint16_t blankValueForFamily(int family) {
    return isTwelveBitFamily(family) ? 0x0FFF : 0x3FFF;
}

}  // namespace tolmak
