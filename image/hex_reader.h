#pragma once
// Intel HEX files into the memory image: one record reader for both word layouts, the PIC special
// addresses (ID words, configuration word, EEPROM data), and the loading of program and data files.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "image/hex_text.h"
#include "image/memory_image.h"
#include "platform/text_file.h"
#include "shell_core/message_box.h"

namespace tolmak {

// The Hextype setting: 8 is INHX8M (byte counts and addresses, words low byte first); every other
// value reads as INHX16 (word counts and addresses, words high byte first).
inline constexpr int kHextypeInhx8m = 8;
inline constexpr int kHextypeInhx16 = 16;

// The longest line of an Intel HEX file: the record mark and, as two hex digits each, the count,
// the two address bytes, the type, at most 255 data bytes and the checksum:
// 1 + 2 * (1 + 2 + 1 + 255 + 1) = 521. A longer line is no record, and is refused before it is read
// whole, so a file of any size is read in bounded memory.
inline constexpr std::size_t kLongestHexLine = 521;

inline constexpr int kEndRecordType = 0x01;
// Records that hold no memory words. The extended addresses (segment and linear) say where the
// records after them lie: at 0 that is where they lie anyway, any other value puts them above
// 64 KB, out of reach of every device. The start addresses are for processors that run the file.
inline constexpr int kExtendedSegmentAddressType = 0x02;
inline constexpr int kStartSegmentAddressType = 0x03;
inline constexpr int kExtendedLinearAddressType = 0x04;
inline constexpr int kStartLinearAddressType = 0x05;

// Where the record reader takes its characters from: the next one, or -1 once nothing is left
// (a read past the end yields no character rather than a failure).
class HexCharSource {
  public:
    virtual ~HexCharSource() = default;
    virtual int next() = 0;
};

class TextCharSource final : public HexCharSource {
  public:
    explicit TextCharSource(std::string_view text) : text_(text) {}
    int next() override {
        return position_ < text_.size() ? static_cast<unsigned char>(text_[position_++]) : -1;
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

class FileCharSource final : public HexCharSource {
  public:
    explicit FileCharSource(TextReader& file) : file_(file) {}
    int next() override { return file_.readChar(); }

  private:
    TextReader& file_;
};

// The reading steps of one record. Each gives -100 when the characters read are not hex digits;
// every byte read successfully is added to RecordSum.
class HexFieldReader {
  public:
    explicit HexFieldReader(HexCharSource& source) : source_(source) {}
    int ReadHexDigit();
    int ReadHexByte();
    int ReadHexAddress();
    int RecordSum = 0;

  private:
    HexCharSource& source_;
};

enum class HexReadOutcome { Loaded, BadFile, OutOfRange };

// Parses records from the source's current position into the image by the placement rules of
// the device, up to and including the first type-01 record. The boxes the user is to be shown go
// into messages. A file refused part way leaves the words placed before in the image it was
// given: the loaders read into a copy and keep it only when the whole file was good.
HexReadOutcome ReadHexRecords(HexCharSource& file, bool isDataFile, MemoryImage& image,
                              const DeviceDescriptor& device, std::vector<BoxText>& messages);

// Stores one word of a record at word address wordAddress by the placement rules of the device;
// false when no rule takes the address. Sets configSeen when it was the configuration word.
bool placeHexWord(MemoryImage& image, const DeviceDescriptor& device, int wordAddress,
                  std::uint16_t word, bool isDataFile, bool& configSeen);

// Devices whose name makes them keep EEPROM data at 0x2100 to 0x213F whatever their DataSize:
// the first 7 characters of the name end in "8", or its first 8 characters end in "R8".
bool nameKeepsEepromData(const std::string& deviceName);

// A name longer than 4 characters whose fourth character from the end is ".".
bool hasThreeCharExtension(const std::string& name);

// What a load did: whether a name was given at all, what its records gave, and the boxes the
// user is to be shown, in order. The caller shows them and redraws. A load is all or nothing:
// unless the outcome is Loaded, the image, the views' titles and the remembered names are as
// they were.
struct HexLoad {
    bool attempted = false;
    HexReadOutcome outcome = HexReadOutcome::Loaded;
    std::vector<BoxText> messages;
};
// Loads a program HEX file once its name is known (remembered: byName; or typed or chosen).
// A file that names another device is read by that device's geometry; once the whole file is
// good, selectNamedDevice makes that device current (and tells the user, and redraws) and then
// the image is replaced.
HexLoad LoadProgramFile(std::string name, bool byName,
                        const std::function<void(const std::string&)>& selectNamedDevice);
// Loads an EEPROM data HEX file once its name is known.
HexLoad LoadDataFile(std::string name, bool byName);

}  // namespace tolmak
