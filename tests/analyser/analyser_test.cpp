// The simulated analyser as a HART master sees it: frames, identity, the
// parameters of commands 144 and 145, write protection, the calibration
// sequencer, diagnosis, reset and simulation. Frames are built and read here
// with the test's own small codec, so the device's data link is checked
// against an independent one.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analyser/analyser.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The long forms are the short ones with the top bit set: 0x02 becomes 0x82 and 0x06 becomes 0x86.
// A short frame has one address byte, a long frame five.
constexpr uint8_t kShortStx = 0x02;
constexpr uint8_t kLongStx = 0x82;
constexpr uint8_t kShortAck = 0x06;
constexpr uint8_t kLongAck = 0x86;
// The top bit of the first address byte, set for the primary master and clear for the secondary.
constexpr uint8_t kPrimaryMaster = 0x80;

// ---- the test's own frame codec ---------------------------------------------------

uint8_t Xor(const Bytes& bytes, size_t from, size_t to) {
    // Longitudinal parity over the half-open range from `from` up to but not including `to`.
    uint8_t x = 0;
    for (size_t i = from; i < to; ++i) x ^= bytes[i];
    return x;
}

// Lays out a request as preambles, delimiter, address, command, byte count, data and check byte.
// Parity starts at the delimiter: with 5 preambles, including them would flip every bit of the
// check byte.
Bytes Frame(uint8_t delimiter, const Bytes& address, uint8_t command, const Bytes& data, int preambles = 5) {
    Bytes frame(preambles, 0xFF);
    const size_t start = frame.size();
    frame.push_back(delimiter);
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(command);
    // The count is a single byte, so `data` must not be longer than 255 bytes.
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(Xor(frame, start, frame.size()));
    return frame;
}

// A decoded acknowledgement. The two status bytes that open the data field on the wire are split
// off, so offsets into `data` start at the command's own first byte.
struct Reply {
    int preambles = 0;
    uint8_t delimiter = 0;
    Bytes address;
    uint8_t command = 0;
    uint8_t response_code = 0;  // or the communication status
    uint8_t device_status = 0;
    Bytes data;
};

// A well-formed acknowledgement, or nothing.
std::optional<Reply> Decode(const Bytes& frame) {
    // Reads the frame from front to back and checks the length before each part is read, so a
    // short frame yields nothing instead of reading past the end.
    Reply r;
    size_t pos = 0;
    while (pos < frame.size() && frame[pos] == 0xFF) ++pos;
    r.preambles = static_cast<int>(pos);
    if (pos >= frame.size()) return std::nullopt;
    const size_t start = pos;
    r.delimiter = frame[pos++];
    if (r.delimiter != kShortAck && r.delimiter != kLongAck) return std::nullopt;
    const size_t address_size = r.delimiter == kLongAck ? 5 : 1;
    // The 2 stands for the command and the byte count, which are read right after the address.
    if (frame.size() < pos + address_size + 2) return std::nullopt;
    r.address.assign(frame.begin() + pos, frame.begin() + pos + address_size);
    pos += address_size;
    r.command = frame[pos++];
    const size_t count = frame[pos++];
    // The count includes the two status bytes, so the 12 data bytes of command 0 arrive with a
    // count of 14. The size must match exactly, with one check byte after the data, so a reply
    // with trailing bytes is rejected.
    if (count < 2 || frame.size() != pos + count + 1) return std::nullopt;
    r.response_code = frame[pos];
    r.device_status = frame[pos + 1];
    r.data.assign(frame.begin() + pos + 2, frame.begin() + pos + count);
    if (Xor(frame, start, pos + count) != frame[pos + count]) return std::nullopt;
    return r;
}

// Most significant byte first: 2.5f is 0x40200000 and goes out as 40 20 00 00.
Bytes FloatBytes(float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits)};
}

// The first byte is widened to unsigned before the shift, because a negative number has its top
// bit set and would reach the sign bit of an int. at() throws on a reply that is too short, so the
// test fails there.
float FloatAt(const Bytes& bytes, size_t offset) {
    return std::bit_cast<float>(static_cast<uint32_t>(bytes.at(offset)) << 24 | bytes.at(offset + 1) << 16 |
                                bytes.at(offset + 2) << 8 | bytes.at(offset + 3));
}

// Most significant byte first: 04 D2 with width 2 gives 4 * 256 + 210 = 1234.
unsigned UnsignedAt(const Bytes& bytes, size_t offset, int width) {
    unsigned value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes.at(offset + i);
    return value;
}

// `a` is taken by value, so it can be extended and returned without touching the caller's bytes.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Six-bit packing: four characters in three bytes.
Bytes Packed(const std::string& text, size_t characters) {
    // `characters` should be a multiple of four. Short text is filled up with blanks, so 8, 16 and
    // 32 characters always give 6, 12 and 24 bytes. "TAG" packed to four characters is 14 01 07 20
    // in six-bit codes, which makes 50 11 E0.
    Bytes out;
    for (size_t group = 0; group < characters; group += 4) {
        uint32_t bits = 0;
        // Keeping the low six bits leaves no room for lower case: 't' and '4' would both become
        // 0x34.
        for (size_t i = group; i < group + 4; ++i) bits = bits << 6 | ((i < text.size() ? text[i] : ' ') & 0x3F);
        out.insert(out.end(),
                   {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
    }
    return out;
}

// ---- a master talking to one analyser ----------------------------------------------

constexpr uint8_t kInvalidSelection = 2;
constexpr uint8_t kTooHigh = 3;
constexpr uint8_t kTooLow = 4;
constexpr uint8_t kTooFewBytes = 5;
constexpr uint8_t kWriteProtected = 7;
// On a write this means the nearest permitted value was stored. The same number in the reply to a
// read, as in the diagnosis table for command 1, reports an update failure instead.
constexpr uint8_t kSetToNearest = 8;
constexpr uint8_t kSpanTooSmall = 14;
constexpr uint8_t kAccessRestricted = 16;

// Bits of the second status byte. Several can be set at once, so the tests mask the bit they are
// about instead of comparing the whole byte.
constexpr uint8_t kConfigurationChanged = 0x40;
constexpr uint8_t kColdStart = 0x20;
constexpr uint8_t kMoreStatus = 0x10;
constexpr uint8_t kOutputFixed = 0x08;
constexpr uint8_t kMalfunction = 0x80;

// Gives each test a fresh analyser and speaks to it as the primary master. Send and the parameter
// helpers go through complete frames, while Set and Number reach the device directly, without the
// wire.
class Master : public ::testing::Test {
protected:
    // Identity by command 0 with a short frame, then the long address from it.
    Bytes Identity() {
        const auto reply = Decode(device.Transact(Frame(kShortStx, {kPrimaryMaster}, 0, {})));
        EXPECT_TRUE(reply.has_value());
        return reply ? reply->data : Bytes{};
    }

    // The first byte joins the master bit with the low six bits of the manufacturer code. With
    // 0x4F, type 142 and device id 04 D2 E1 the address is 8F 8E 04 D2 E1.
    Bytes LongAddress() {
        const Bytes id = Identity();
        return {static_cast<uint8_t>(kPrimaryMaster | (id.at(1) & 0x3F)), id.at(2), id.at(9), id.at(10), id.at(11)};
    }

    // The first call asks for the identity to learn the long address, and that command 0 already
    // uses up the cold start flag for the primary master. Later calls keep the address, so they
    // still reach the device after its polling address has changed.
    Reply Send(uint8_t command, const Bytes& data = {}) {
        if (address.empty()) address = LongAddress();
        const auto reply = Decode(device.Transact(Frame(kLongStx, address, command, data)));
        EXPECT_TRUE(reply.has_value()) << "command " << int(command);
        // Without a valid reply the test is marked as failed and an empty Reply comes back. Its
        // response code is 0, so only the failure recorded above tells it from a good one.
        return reply.value_or(Reply{});
    }

    Reply ReadParameter(uint8_t index) { return Send(144, {index}); }

    // The request is index, unit and value. The unit may stay 0 because the device takes the value
    // in its own unit, as WritingAParameterNeverChangesAUnit checks.
    Reply WriteParameter(uint8_t index, const Bytes& value, uint8_t unit = 0) {
        return Send(145, Concat({index, unit}, value));
    }

    // The value begins at offset 2, after the index and the unit.
    float ReadFloatParameter(uint8_t index) { return FloatAt(ReadParameter(index).data, 2); }

    unsigned ReadWholeParameter(uint8_t index, int width) { return UnsignedAt(ReadParameter(index).data, 2, width); }

    // The state is 0 while measuring. A calibration moves it through 1 to 6, and the tests below
    // follow it command by command.
    unsigned OperatingState() { return ReadWholeParameter(2, 2); }

    Bytes TransmitterStatus() { return Send(48).data; }

    // ASSERT leaves only this function, so a refused setting marks the test as failed but does not
    // stop it.
    void Set(const std::string& name, const std::string& value) {
        ASSERT_TRUE(device.Set(name, value)) << name << "=" << value;
    }

    double Number(const std::string& name) { return std::stod(device.Get(name).value()); }

    analyser::Analyser device;
    // Empty until the first Send fills it.
    Bytes address;
};

// ---- data link -----------------------------------------------------------------------

using AnalyserFrames = Master;

TEST_F(AnalyserFrames, ShortFrameCommand0AnswersWithTheSameAddressForm) {
    const Bytes raw = device.Transact(Frame(kShortStx, {kPrimaryMaster}, 0, {}));
    const auto reply = Decode(raw);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->preambles, 5);
    EXPECT_EQ(reply->delimiter, kShortAck);
    EXPECT_EQ(reply->address, Bytes{kPrimaryMaster});
    EXPECT_EQ(reply->command, 0);
    EXPECT_EQ(reply->response_code, 0);
    EXPECT_EQ(reply->data.size(), 12u);
}

TEST_F(AnalyserFrames, IdentityBytesOfCommand0) {
    const Bytes id = Identity();
    ASSERT_EQ(id.size(), 12u);
    EXPECT_EQ(id[0], 254);         // expansion code
    EXPECT_EQ(id[1], 0x4F);        // manufacturer code 79
    EXPECT_EQ(id[2], 142);         // device type
    EXPECT_EQ(id[3], 5);           // request preambles
    EXPECT_EQ(id[4], 5);           // universal revision
    EXPECT_EQ(id[5], 2);           // device revision
    EXPECT_EQ(id[6], 210);         // software revision
    EXPECT_EQ(id[7], 1 << 3 | 0);  // hardware revision 1, Bell 202 current
    EXPECT_EQ(id[8], 0);           // flags
    // The same three bytes end the long address, so a change here changes where the device
    // answers.
    EXPECT_EQ(UnsignedAt(id, 9, 3), 0x04D2E1u);
}

struct SharedByte {
    const char* hardware_revision;
    const char* physical_signaling_code;
    uint8_t byte;
};

class AnalyserRevisionByte : public Master, public ::testing::WithParamInterface<SharedByte> {};

// The revision is shifted up by three bits and the signaling code fills the rest: 21 and 2 give
// 168 + 2 = 0xAA. Command 11 must report the same byte, and it answers only to the device's tag,
// here the initial "LF-101".
TEST_P(AnalyserRevisionByte, HardwareRevisionUpperFiveBitsSignalingLowerThree) {
    Set("hardware_revision", GetParam().hardware_revision);
    Set("physical_signaling_code", GetParam().physical_signaling_code);
    EXPECT_EQ(Identity().at(7), GetParam().byte);
    EXPECT_EQ(Send(11, Packed("LF-101", 8)).data.at(7), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserRevisionByte,
                         ::testing::Values(SharedByte{"1", "0", 0x08}, SharedByte{"21", "2", 0xAA},
                                           SharedByte{"31", "7", 0xFF}, SharedByte{"0", "1", 0x01}));

TEST_F(AnalyserFrames, LongFrameAnswersOnlyItsOwnAddress) {
    const Bytes own = LongAddress();
    EXPECT_EQ(Decode(device.Transact(Frame(kLongStx, own, 1, {})))->delimiter, kLongAck);
    // Each address differs from the device's own in one respect, so a check that skips one part of
    // the address lets that row through.
    const Bytes others[] = {
        {own[0], own[1], own[2], own[3], static_cast<uint8_t>(own[4] ^ 1)},     // device id
        {own[0], static_cast<uint8_t>(own[1] + 1), own[2], own[3], own[4]},     // device type
        {static_cast<uint8_t>(own[0] ^ 0x01), own[1], own[2], own[3], own[4]},  // manufacturer
        {0x80, 0, 0, 0, 0},                                                     // broadcast is for command 11 only
    };
    for (const Bytes& other : others) EXPECT_TRUE(device.Transact(Frame(kLongStx, other, 1, {})).empty());
    EXPECT_TRUE(device.Transact(Frame(kShortStx, {kPrimaryMaster | 1}, 0, {})).empty()) << "polling address 1";
}

TEST_F(AnalyserFrames, ReplyEchoesMasterBitAndAddress) {
    Bytes secondary = LongAddress();
    // Clearing the top bit turns the primary master's address into the secondary's: 8F becomes 0F.
    secondary[0] &= 0x7F;
    const auto reply = Decode(device.Transact(Frame(kLongStx, secondary, 13, {})));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, secondary);
    EXPECT_EQ(reply->command, 13);
}

TEST_F(AnalyserFrames, ShortFrameIsForCommand0Only) {
    EXPECT_TRUE(device.Transact(Frame(kShortStx, {kPrimaryMaster}, 1, {})).empty());
}

TEST_F(AnalyserFrames, WrongParityGetsTheCommunicationErrorReplyWrongAddressSilence) {
    Bytes frame = Frame(kLongStx, LongAddress(), 1, {});
    // XOR with a non-zero value always changes the check byte, so the frame is certain to be
    // wrong.
    frame.back() ^= 0x5A;
    const auto reply = Decode(device.Transact(frame));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->response_code, 0x88);  // communication error: longitudinal parity
    EXPECT_TRUE(reply->data.empty());

    // This frame has both a foreign address and a wrong check byte. The address decides first: a
    // device that is not addressed must stay silent, even about a parity error.
    Bytes foreign = Frame(kLongStx, {0x80, 1, 2, 3, 4}, 1, {});
    foreign.back() ^= 0x5A;
    EXPECT_TRUE(device.Transact(foreign).empty());
}

TEST_F(AnalyserFrames, EveryTruncationIsSilent) {
    // Starts with no bytes at all and ends with the frame that lacks just its check byte.
    const Bytes frame = Frame(kLongStx, LongAddress(), 145, Concat({21, 243}, FloatBytes(2.5f)));
    for (size_t length = 0; length < frame.size(); ++length) {
        EXPECT_TRUE(device.Transact(Bytes(frame.begin(), frame.begin() + length)).empty()) << length;
    }
    // The frame was a write of 2.5 to the cell constant, so the old value shows that no incomplete
    // frame was carried out.
    EXPECT_EQ(Number("v_zellkonstante"), 1.98);
}

TEST_F(AnalyserFrames, PreamblesMayBeLeftOutAndTrailingBytesAreIgnored) {
    EXPECT_TRUE(Decode(device.Transact(Frame(kShortStx, {kPrimaryMaster}, 0, {}, 0))));
    EXPECT_TRUE(Decode(device.Transact(Concat(Frame(kShortStx, {kPrimaryMaster}, 0, {}), {0x00, 0xFF}))));
}

TEST_F(AnalyserFrames, ResponsePreamblesFollowCommand59) {
    EXPECT_EQ(Send(59, {7}).response_code, 0);
    // The new count applies to the preambles in front of the replies, which Decode counts.
    EXPECT_EQ(Send(0).preambles, 7);
    EXPECT_EQ(Send(59, {3}).response_code, kTooLow);
    EXPECT_EQ(Send(59, {21}).response_code, kTooHigh);
}

TEST_F(AnalyserFrames, UnknownCommandIsNotImplemented) {
    const Reply reply = Send(33);
    EXPECT_EQ(reply.response_code, 64);
    EXPECT_TRUE(reply.data.empty());
}

TEST_F(AnalyserFrames, Command11AnswersItsTagAlsoOnTheBroadcastAddress) {
    const Bytes broadcast{kPrimaryMaster, 0, 0, 0, 0};
    const auto reply = Decode(device.Transact(Frame(kLongStx, broadcast, 11, Packed("LF-101", 8))));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, Identity());
    // Silence and not an error code, since a broadcast reaches every device on the line and only
    // the one with the tag may speak.
    EXPECT_TRUE(device.Transact(Frame(kLongStx, broadcast, 11, Packed("OTHER", 8))).empty());
}

TEST_F(AnalyserFrames, ColdStartIsReportedOncePerMaster) {
    // Asking is what clears the flag for that master, so each call changes what the next one
    // returns and the order of the checks matters.
    const auto status = [&](uint8_t master) {
        return Decode(device.Transact(Frame(kShortStx, {master}, 0, {})))->device_status & kColdStart;
    };
    EXPECT_TRUE(status(kPrimaryMaster));
    EXPECT_FALSE(status(kPrimaryMaster));
    EXPECT_TRUE(status(0)) << "the secondary master has not heard it yet";
    EXPECT_FALSE(status(0));
    // Send first fetches the address with a command 0, but the primary master has already used up
    // its flag by then. The flag in this reply therefore comes from the restart, and the secondary
    // master gets to hear it again too.
    EXPECT_TRUE(Send(42).device_status & kColdStart) << "the master reset restarts the device at once";
    EXPECT_TRUE(status(0));
}

TEST_F(AnalyserFrames, RandomFramesNeverCrashAndEveryReplyIsWellFormed) {
    // The fixed seed makes each run build the same frames, so a reported round number can be
    // reproduced.
    std::mt19937 random(20240315);
    const Bytes own = LongAddress();
    const Bytes valid[] = {Frame(kLongStx, own, 145, Concat({21, 243}, FloatBytes(2.0f))),
                           Frame(kLongStx, own, 35, Concat({66}, Concat(FloatBytes(50), FloatBytes(1)))),
                           Frame(kShortStx, {kPrimaryMaster}, 0, {})};
    for (int round = 0; round < 20000; ++round) {
        Bytes frame;
        switch (round % 3) {
            case 0: {  // noise
                frame.resize(random() % 40);
                for (auto& b : frame) b = static_cast<uint8_t>(random());
                break;
            }
            case 1: {  // a valid frame with a few bytes changed
                frame = valid[random() % std::size(valid)];
                // Between one and three changes. They can hit the same byte or write the value
                // already there, so some of these frames stay valid and are carried out.
                for (int flips = 1 + random() % 3; flips > 0; --flips)
                    frame[random() % frame.size()] = static_cast<uint8_t>(random());
                break;
            }
            default: {  // any command with any data, correctly framed
                Bytes data(random() % 30);
                for (auto& b : data) b = static_cast<uint8_t>(random());
                frame = Frame(kLongStx, own, static_cast<uint8_t>(random()), data);
                break;
            }
        }
        const Bytes reply = device.Transact(frame);
        if (!reply.empty()) {
            // Silence is always allowed here. What is checked is that any reply has a sound
            // length, delimiter and check byte.
            ASSERT_TRUE(Decode(reply)) << "round " << round;
        }
        // Moves the simulated time by 0 to 99.9 every hundred rounds, so the frames also meet a
        // device whose process has moved on.
        if (round % 100 == 0) device.Tick(static_cast<double>(random() % 1000) / 10);
    }
}

// ---- commands 144 and 145 ---------------------------------------------------------

using AnalyserParameters = Master;

// `value_width` counts only the value's bytes. The reply is two bytes longer, for the index and
// the unit.
struct ParameterLayout {
    uint8_t index;
    int value_width;
    uint8_t unit;
};

class AnalyserParameterLayout : public Master, public ::testing::WithParamInterface<ParameterLayout> {};

TEST_P(AnalyserParameterLayout, ReplyIsIndexUnitAndValueOfItsWidth) {
    const Reply reply = ReadParameter(GetParam().index);
    EXPECT_EQ(reply.response_code, 0);
    ASSERT_EQ(reply.data.size(), 2u + GetParam().value_width);
    EXPECT_EQ(reply.data[0], GetParam().index);
    EXPECT_EQ(reply.data[1], GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserParameterLayout,
                         ::testing::Values(ParameterLayout{21, 4, 243},  // cell constant, 1/cm
                                           ParameterLayout{2, 2, 251},   // operating state, 2-byte enumeration
                                           ParameterLayout{137, 2, 251}, ParameterLayout{144, 2, 251},
                                           ParameterLayout{3, 1, 251},  // pv unit as a value
                                           ParameterLayout{0, 4, 66},   // v_dummy in the pv unit
                                           ParameterLayout{1, 4, 32}, ParameterLayout{20, 4, 67},
                                           ParameterLayout{16, 1, 251}, ParameterLayout{131, 1, 51},
                                           ParameterLayout{153, 4, 39}, ParameterLayout{99, 4, 244}),
                         [](const auto& info) { return "index" + std::to_string(info.param.index); });

TEST_F(AnalyserParameters, ParameterValuesOnTheWire) {
    EXPECT_EQ(ReadFloatParameter(21), 1.98f);
    EXPECT_EQ(OperatingState(), 0u);
    EXPECT_EQ(ReadWholeParameter(147, 2), 210u);
    EXPECT_EQ(ReadWholeParameter(148, 2), 0x010Au);
    EXPECT_EQ(ReadWholeParameter(3, 1), 66u);
}

TEST_F(AnalyserParameters, ParameterIndexMissingOrUnknown) {
    EXPECT_EQ(Send(144).response_code, kTooFewBytes);
    // An unknown index brings no data back, unlike a refused value for a known index, where the
    // reply still carries what the device holds.
    const Reply unknown = ReadParameter(7);
    EXPECT_EQ(unknown.response_code, kInvalidSelection);
    EXPECT_TRUE(unknown.data.empty());
    EXPECT_EQ(WriteParameter(7, {1}).response_code, kInvalidSelection);
}

// One write and what must come of it. For a refused write `after` is the old value, for a value
// set to the nearest it is the limit that was stored.
struct ParameterWrite {
    const char* state;  // operating state before the write
    uint8_t index;
    Bytes value;
    uint8_t response_code;
    const char* variable;
    const char* after;  // value the device holds afterwards
};

// gtest finds this by the argument's type, so it must stay in the same namespace as
// ParameterWrite. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParameterWrite& w, std::ostream* os) { *os << int(w.index) << " in state " << w.state; }

class AnalyserParameterWrite : public Master, public ::testing::WithParamInterface<ParameterWrite> {};

TEST_P(AnalyserParameterWrite, ChecksAndStores) {
    const ParameterWrite& w = GetParam();
    // The state comes first because it decides which parameters may be written: 35 is refused in
    // state 0 and accepted in state 2, and 21 the other way round.
    Set("v_state_operation_mode", w.state);
    const Reply reply = WriteParameter(w.index, w.value);
    EXPECT_EQ(reply.response_code, w.response_code);
    EXPECT_EQ(device.Get(w.variable), w.after);
    EXPECT_EQ(reply.data.at(0), w.index) << "the reply carries the value the device holds";
}

// Settings and calibration entries treat a value out of range differently. A cell constant of 100
// is refused and 1.98 stays, while a calibration temperature of 300 is stored as 250 and answered
// with kSetToNearest.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyserParameterWrite,
    ::testing::Values(ParameterWrite{"0", 21, FloatBytes(2.5f), 0, "v_zellkonstante", "2.5"},
                      ParameterWrite{"0", 21, FloatBytes(100.0f), kTooHigh, "v_zellkonstante", "1.98"},
                      ParameterWrite{"0", 21, FloatBytes(0.001f), kTooLow, "v_zellkonstante", "1.98"},
                      ParameterWrite{"0", 21, FloatBytes(std::numeric_limits<float>::quiet_NaN()), kInvalidSelection,
                                     "v_zellkonstante", "1.98"},
                      ParameterWrite{"0", 21, {0x40}, kTooFewBytes, "v_zellkonstante", "1.98"},
                      ParameterWrite{"2", 21, FloatBytes(2.5f), kAccessRestricted, "v_zellkonstante", "1.98"},
                      ParameterWrite{"0", 18, {9}, kInvalidSelection, "v_temp_komp_medium", "1"},
                      ParameterWrite{"0", 18, {3}, 0, "v_temp_komp_medium", "3"},
                      ParameterWrite{"0", 3, {67}, 0, "v_pv_unit", "67"},
                      ParameterWrite{"0", 3, {32}, kInvalidSelection, "v_pv_unit", "66"},
                      ParameterWrite{"0", 2, {0, 5}, kAccessRestricted, "v_state_operation_mode", "0"},
                      ParameterWrite{"0", 4, {11}, kTooHigh, "v_input_damping", "3"},
                      ParameterWrite{"0", 137, {0x27, 0x0F}, kTooHigh, "v_verriegelung", "0"},  // 9999
                      ParameterWrite{"0", 35, FloatBytes(30.0f), kAccessRestricted, "v_cal_temperature", "25"},
                      ParameterWrite{"2", 35, FloatBytes(30.0f), 0, "v_cal_temperature", "30"},
                      ParameterWrite{"2", 35, FloatBytes(300.0f), kSetToNearest, "v_cal_temperature", "250"},
                      ParameterWrite{"3", 33, FloatBytes(-1.0f), kSetToNearest, "v_cal_alpha_komp_lin", "0"},
                      ParameterWrite{"4", 32, FloatBytes(12.88f), 0, "v_leitfaehloesung", "12.88"}));

TEST_F(AnalyserParameters, WritingAParameterNeverChangesAUnit) {
    // If the unit byte counted, 150 uS/cm would be stored as 0.15 mS/cm. The range end of 150
    // below shows that the number was taken in the device's unit.
    const Reply reply = WriteParameter(6, FloatBytes(150.0f), 67);  // unit byte says uS/cm
    EXPECT_EQ(reply.response_code, 0);
    EXPECT_EQ(reply.data.at(1), 66);
    EXPECT_EQ(device.Get("v_pv_unit"), "66");
    EXPECT_EQ(device.Get("v_upper_range_value"), "150");
    EXPECT_EQ(WriteParameter(21, FloatBytes(2.0f), 0).data.at(1), 243);
}

// ---- write protection and locking ---------------------------------------------------

using AnalyserProtection = Master;

TEST_F(AnalyserProtection, WriteProtectionAnswers7ToEveryWrite) {
    Set("write_protect", "1");
    EXPECT_EQ(Send(15).data.at(15), 1) << "command 15 reports the write protection";
    // Covers the standard commands as well as writes through 145, and also command 38, which
    // carries no value but clears a flag.
    const std::vector<std::pair<uint8_t, Bytes>> writes = {
        {6, {1}},
        {17, Packed("X", 32)},
        {18, Concat(Packed("T", 8), Concat(Packed("D", 16), {1, 1, 100}))},
        {19, {0, 0, 1}},
        {34, FloatBytes(1)},
        {35, Concat({66}, Concat(FloatBytes(50), FloatBytes(0)))},
        {38, {}},
        {40, FloatBytes(12)},
        {44, {67}},
        {59, {6}},
        {108, {2}},
        {109, {1}},
        {145, Concat({21, 243}, FloatBytes(2.0f))},
        {145, {16, 251, 1}},
        {145, {137, 251, 0, 0}},  // hardware lock: not even the code
    };
    for (const auto& [command, data] : writes)
        EXPECT_EQ(Send(command, data).response_code, kWriteProtected) << int(command);
    EXPECT_EQ(device.Get("v_zellkonstante"), "1.98");
    EXPECT_EQ(ReadWholeParameter(137, 2), 9999u) << "the hardware switch shows as 9999";
}

TEST_F(AnalyserProtection, LockingCodeLocksAndTheSameCodeUnlocks) {
    EXPECT_EQ(WriteParameter(137, {0x04, 0xD2}).response_code, 0);  // 1234
    EXPECT_EQ(Send(15).data.at(15), 1);
    EXPECT_EQ(WriteParameter(21, FloatBytes(2.0f)).response_code, kWriteProtected);
    // A wrong code is answered like any other write to a locked device and leaves the lock and its
    // code as they were.
    EXPECT_EQ(WriteParameter(137, {0x04, 0x57}).response_code, kWriteProtected);  // 1111
    EXPECT_EQ(ReadWholeParameter(137, 2), 1234u);
    // Parameter 137 has to stay writable while the device is locked, or the code could never be
    // entered again. The right code sets it back to 0.
    EXPECT_EQ(WriteParameter(137, {0x04, 0xD2}).response_code, 0);
    EXPECT_EQ(ReadWholeParameter(137, 2), 0u);
    EXPECT_EQ(Send(15).data.at(15), 0);
    EXPECT_EQ(WriteParameter(21, FloatBytes(2.0f)).response_code, 0);
}

// ---- calibration sequencer ------------------------------------------------------------

// The sensor sits in a KCl solution of 12.88 mS/cm (1.9 %/K) at the process
// temperature of 24.6 degC; the true effective cell constant is 2.0038 /cm,
// the stray coupling in air 4.2 uS/cm, and the temperature sensor reads 0.3 K
// high.
double SolutionAtProcessTemperature() { return 12.88 * (1 + 0.019 * (24.6 - 25)); }

// Drives the sequencer through parameter 16. What a command does depends on the state the device
// is in, so the order of the writes is the calibration itself.
class AnalyserCalibration : public Master {
protected:
    // Writes parameters as m_remote_calibration does: the values it asks for
    // in the state the device is in, then the command to parameter 16;
    // returns the operating states after each command.
    std::vector<unsigned> Run(const std::vector<std::pair<uint8_t, Bytes>>& writes) {
        // Only writes to parameter 16 add a state. Entries such as the temperature are checked for
        // acceptance but leave no element, so nine writes can give six states.
        std::vector<unsigned> states;
        for (const auto& [index, value] : writes) {
            EXPECT_EQ(WriteParameter(index, value).response_code, 0) << "parameter " << int(index);
            if (index == 16) states.push_back(OperatingState());
        }
        return states;
    }
};

std::pair<uint8_t, Bytes> Command(uint8_t value) { return {16, {value}}; }

// In state 1 the command picks the kind of calibration: 0 for the airset, 1 for the cell constant,
// 2 for the installation factor. The airset goes through state 5 and skips 2 to 4. State 6 holds
// the result until a command 0 returns to measuring.
TEST_F(AnalyserCalibration, Airset) {
    const auto states = Run({Command(1), Command(0), Command(1), Command(0)});
    EXPECT_EQ(states, (std::vector<unsigned>{1, 5, 6, 0}));
    // The stray coupling of the sensor in air, seen with the cell constant 1.98.
    EXPECT_NEAR(ReadFloatParameter(20), 4.2 * 1.98 / 2.0038, 1e-3);
    EXPECT_EQ(TransmitterStatus(), (Bytes{0, 0, 0, 0}));
}

TEST_F(AnalyserCalibration, CellConstantInSolution) {
    // Each entry must come in its own state: the temperature (35) in state 2, the temperature
    // coefficient (33) in state 3 and the solution's value (32) in state 4.
    const auto states = Run({Command(1),
                             Command(1),
                             {35, FloatBytes(25.0f)},
                             Command(1),
                             {33, FloatBytes(1.9f)},
                             Command(1),
                             {32, FloatBytes(12.88f)},
                             Command(1),
                             Command(0)});
    EXPECT_EQ(states, (std::vector<unsigned>{1, 2, 3, 4, 6, 0}));
    // The device compares the entered 12.88 with what it sees: 12.7821 mS/cm at 24.6 degC plus the
    // stray 4.2 uS/cm, written as 0.0042. That gives 2.0038 * 12.88 / 12.7863, about 2.0185, and
    // not exactly the true constant.
    EXPECT_NEAR(ReadFloatParameter(21), 2.0038 * 12.88 / (SolutionAtProcessTemperature() + 0.0042), 1e-4);
    EXPECT_EQ(ReadFloatParameter(22), 1.0f);
    // The sensor shows 24.6 + 0.3 = 24.9 degC and 25 was entered, so the offset is 0.1 K.
    EXPECT_NEAR(ReadFloatParameter(25), 25 - (24.6 + 0.3), 1e-4)
        << "the temperature offset follows the entered temperature";
    EXPECT_EQ(TransmitterStatus(), (Bytes{0, 0, 0, 0}));
}

TEST_F(AnalyserCalibration, InstallationFactorInSolution) {
    const auto states =
        Run({Command(1), Command(2), Command(1), Command(1), {32, FloatBytes(12.88f)}, Command(1), Command(0)});
    EXPECT_EQ(states, (std::vector<unsigned>{1, 2, 3, 4, 6, 0}));
    // The same correction as for the cell constant, but expressed as a factor on the unchanged
    // 1.98: about 2.0185 / 1.98 = 1.0194.
    EXPECT_NEAR(ReadFloatParameter(22), 2.0038 / 1.98 * 12.88 / (SolutionAtProcessTemperature() + 0.0042), 1e-4);
    EXPECT_EQ(ReadFloatParameter(21), 1.98f);
}

TEST_F(AnalyserCalibration, ReadingInSolutionIsTheSolutionAsTheDeviceSeesIt) {
    // The expected value below has no temperature correction in it, so this setting must be made
    // before the calibration starts, while settings are still accepted.
    Set("v_temp_komp_medium", "0");
    Run({Command(1), Command(1), Command(1), Command(1)});
    // Four commands leave the device in state 4 with the sensor in the solution. It reads 12.7863
    // * 1.98 / 2.0038, about 12.634 mS/cm, because it still measures with the old cell constant.
    EXPECT_NEAR(FloatAt(Send(1).data, 1), (SolutionAtProcessTemperature() + 0.0042) * 1.98 / 2.0038, 1e-4);
}

TEST_F(AnalyserCalibration, ResultOutOfRangeIsNotAppliedAndRaisesItsDiagnosis) {
    // 2000 entered for a solution of 12.88: the cell constant would be far above its range.
    Run({Command(1), Command(1), Command(1), Command(1), {32, FloatBytes(2000.0f)}, Command(1), Command(0)});
    // The result would be about 2.0038 * 2000 / 12.7863 = 313 /cm, when even 100 is refused as a
    // written value. The old constant stays.
    EXPECT_EQ(ReadFloatParameter(21), 1.98f);
    EXPECT_EQ(TransmitterStatus().at(0), 0x40) << "error 36";
    Run({Command(1)});
    EXPECT_EQ(TransmitterStatus().at(0), 0x00) << "a new calibration starts clean";
}

// A state and the command that breaks off the calibration there.
struct Cancel {
    const char* state;
    uint8_t command;
};

class AnalyserCancel : public AnalyserCalibration, public ::testing::WithParamInterface<Cancel> {};

TEST_P(AnalyserCancel, WindsBackToMeasuringWithCalibrationAborted) {
    // Set directly, so each row starts in the middle of a calibration without walking there.
    Set("v_state_operation_mode", GetParam().state);
    EXPECT_EQ(WriteParameter(16, {GetParam().command}).response_code, 0);
    EXPECT_EQ(OperatingState(), 0u);
    EXPECT_EQ(TransmitterStatus().at(1), 0x01) << "diagnosis 45";
    EXPECT_TRUE(Send(0).device_status & kMoreStatus);
    EXPECT_EQ(ReadWholeParameter(144, 2), 45u);
    EXPECT_EQ(ReadFloatParameter(21), 1.98f);
}

// Command 0 in state 1 is missing because it chooses the airset there, and in state 6 it ends the
// calibration in the normal way. Neither is a cancel.
INSTANTIATE_TEST_SUITE_P(Cases, AnalyserCancel,
                         ::testing::Values(Cancel{"1", 3}, Cancel{"2", 0}, Cancel{"3", 3}, Cancel{"4", 0},
                                           Cancel{"5", 0}, Cancel{"5", 3}));

TEST_F(AnalyserCalibration, CancelTwiceAsTheCancelMethodsDo) {
    Run({Command(1)});
    // The second command arrives when the device is already measuring. It must be accepted and
    // change nothing, and Run checks the acceptance.
    EXPECT_EQ(Run({Command(3), Command(0)}), (std::vector<unsigned>{0, 0}));
}

TEST_F(AnalyserCalibration, CommandsWithoutAStepAreRefused) {
    // 2 is a known command that has no step from state 0, so access is restricted. 4 is beyond the
    // largest command and fails the range check instead.
    EXPECT_EQ(WriteParameter(16, {2}).response_code, kAccessRestricted);
    EXPECT_EQ(WriteParameter(16, {4}).response_code, kTooHigh);
    Set("v_state_operation_mode", "7");
    EXPECT_EQ(WriteParameter(16, {1}).response_code, kAccessRestricted);
    EXPECT_EQ(WriteParameter(16, {0}).response_code, 0);
    EXPECT_EQ(OperatingState(), 7u) << "parameter setting at the device is not a calibration";
}

TEST_F(AnalyserCalibration, SettingsWaitWhileCalibrating) {
    Run({Command(1)});
    // The same writes are accepted while measuring, so the refusal comes from the state and not
    // from the values.
    EXPECT_EQ(Send(44, {67}).response_code, kAccessRestricted);
    EXPECT_EQ(Send(34, FloatBytes(1)).response_code, kAccessRestricted);
    EXPECT_TRUE(Send(0).device_status & kOutputFixed) << "the output holds during the calibration";
}

// ---- standard commands ---------------------------------------------------------------

using AnalyserCommands = Master;

TEST_F(AnalyserCommands, Command38ClearsTheConfigurationChangedFlag) {
    EXPECT_FALSE(Send(0).device_status & kConfigurationChanged);
    const Reply written = Send(18, Concat(Packed("TI-42", 8), Concat(Packed("INLET", 16), {24, 12, 125})));
    EXPECT_EQ(written.response_code, 0);
    // The reply to the write already shows the flag it has just raised, and in the same way the
    // reply to command 38 already shows it cleared.
    EXPECT_TRUE(written.device_status & kConfigurationChanged);
    EXPECT_TRUE(Send(0).device_status & kConfigurationChanged);
    EXPECT_FALSE(Send(38).device_status & kConfigurationChanged);
    EXPECT_FALSE(Send(0).device_status & kConfigurationChanged);
}

TEST_F(AnalyserCommands, TagDescriptorDateAndMessageReadBackUnchanged) {
    // The date is day, month and years since 1900, so 24, 12, 125 is 2025-12-24. Tag, descriptor
    // and date make 6 + 12 + 3 = 21 bytes.
    const Bytes written = Concat(Packed("TI-42", 8), Concat(Packed("INLET TANK 3", 16), {24, 12, 125}));
    EXPECT_EQ(Send(18, written).data, written);
    EXPECT_EQ(Send(13).data, written);
    EXPECT_EQ(device.Get("tag"), "TI-42");
    EXPECT_EQ(device.Get("date"), "2025-12-24");
    EXPECT_EQ(Send(17, Packed("HELLO PLANT", 32)).response_code, 0);
    EXPECT_EQ(Send(12).data, Packed("HELLO PLANT", 32));
    // A packed tag alone is 6 of the 21 bytes the command needs.
    EXPECT_EQ(Send(18, Packed("SHORT", 8)).response_code, kTooFewBytes);
}

// One range write. The upper end goes out before the lower, and `stored_upper` is in mS/cm
// whatever unit the request used.
struct RangeWrite {
    uint8_t unit;
    float upper;
    float lower;
    uint8_t response_code;
    float stored_upper;  // in mS/cm
};

class AnalyserRange : public Master, public ::testing::WithParamInterface<RangeWrite> {};

TEST_P(AnalyserRange, Command35ChecksLimitsAndSpan) {
    const RangeWrite& w = GetParam();
    const Reply reply = Send(35, Concat({w.unit}, Concat(FloatBytes(w.upper), FloatBytes(w.lower))));
    EXPECT_EQ(reply.response_code, w.response_code);
    // The reply stays in the device's range unit, even when the request came in another one.
    EXPECT_EQ(reply.data.at(0), 66);
    EXPECT_EQ(FloatAt(reply.data, 1), w.stored_upper);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserRange,
                         ::testing::Values(RangeWrite{66, 200, 10, 0, 200}, RangeWrite{67, 200000, 0, 0, 200},
                                           RangeWrite{240, 20, 0, 0, 200}, RangeWrite{66, 3000, 10, 11, 100},
                                           RangeWrite{66, -1, 10, 12, 100}, RangeWrite{66, 100, 2500, 9, 100},
                                           RangeWrite{66, 100, -5, 10, 100}, RangeWrite{66, 3000, -5, 13, 100},
                                           RangeWrite{66, 100.5f, 100, kSpanTooSmall, 100.5f},
                                           RangeWrite{57, 10, 0, kInvalidSelection, 100},
                                           RangeWrite{66, std::numeric_limits<float>::quiet_NaN(), 0, 11, 100}));

TEST_F(AnalyserCommands, LoopCurrentFollowsTheRange) {
    const Reply reply = Send(2);
    const float current = FloatAt(reply.data, 0), percent = FloatAt(reply.data, 4);
    // With a range of 0 to 100 the percentage and the measured value are the same number, so one
    // can be checked against the other.
    EXPECT_NEAR(percent, FloatAt(Send(1).data, 1), 1e-3) << "range 0 to 100 mS/cm";
    EXPECT_NEAR(current, 4 + 16 * percent / 100, 1e-4);
    Send(35, Concat({66}, Concat(FloatBytes(50), FloatBytes(0))));
    // The range is half as wide now, so the same measured value is twice the percentage, and the
    // part of the current above 4 mA doubles with it.
    EXPECT_NEAR(FloatAt(Send(2).data, 0), 4 + 16 * 2 * percent / 100, 1e-3);
}

TEST_F(AnalyserCommands, Command44ConvertsTheRangeToTheNewUnit) {
    const float millisiemens = FloatAt(Send(1).data, 1);
    EXPECT_EQ(Send(44, {67}).data, Bytes{67});
    const Reply range = Send(15);
    EXPECT_EQ(range.data.at(2), 67);
    // The end of 100 mS/cm is the same point on the new scale, 100000 uS/cm. The range is
    // converted and not reset.
    EXPECT_EQ(FloatAt(range.data, 3), 100000.0f);
    const Reply pv = Send(3);
    EXPECT_EQ(pv.data.at(4), 67);
    EXPECT_NEAR(FloatAt(pv.data, 5), 1000 * millisiemens, 0.1);
    EXPECT_EQ(Send(44, {32}).response_code, kInvalidSelection);
}

TEST_F(AnalyserCommands, Command34KeepsTheDampingToATenth) {
    EXPECT_EQ(Send(34, FloatBytes(2.5f)).response_code, 0);
    // 2.53 is rounded to 2.5 and reported as such, whereas the values out of range below are
    // refused and not moved to a limit.
    const Reply rounded = Send(34, FloatBytes(2.53f));
    EXPECT_EQ(rounded.response_code, kSetToNearest);
    EXPECT_EQ(FloatAt(rounded.data, 0), 2.5f);
    EXPECT_EQ(Send(34, FloatBytes(61)).response_code, kTooHigh);
    EXPECT_EQ(Send(34, FloatBytes(-1)).response_code, kTooLow);
}

TEST_F(AnalyserCommands, CellConstantWriteRecomputesAirsetAndRange) {
    Set("v_airset_value", "4");
    EXPECT_EQ(Send(35, Concat({66}, Concat(FloatBytes(1500), FloatBytes(600)))).response_code, 0);
    // Going from 1.98 to 0.99 halves whatever scales with the cell constant. The airset drops from
    // 4 to 2 and the upper end of 1500 is cut to the new limit of 1000, while the lower end of 600
    // still fits and stays.
    EXPECT_EQ(WriteParameter(21, FloatBytes(0.99f)).response_code, 0);  // half the cell constant
    EXPECT_NEAR(ReadFloatParameter(20), 2.0, 1e-5) << "the airset is a conductance shown as conductivity";
    EXPECT_NEAR(ReadFloatParameter(6), 1000.0, 1e-3) << "the measuring range ends at 1000 mS/cm now";
    EXPECT_NEAR(ReadFloatParameter(5), 600.0, 1e-3);
    EXPECT_NEAR(FloatAt(Send(14).data, 4), 1000.0, 1e-3) << "upper sensor limit";
}

TEST_F(AnalyserCommands, BurstModeShowsInTheReplyAddress) {
    EXPECT_EQ(Send(108, {3}).response_code, 0);
    EXPECT_EQ(Send(108, {4}).response_code, kInvalidSelection);
    const Reply on = Send(109, {1});
    EXPECT_EQ(on.response_code, 0);
    // Burst mode is bit 0x40 of the first address byte, so 8F is answered as CF. `address` was
    // filled by the first Send above.
    EXPECT_EQ(on.address.at(0), address[0] | 0x40);
    EXPECT_EQ(Send(109, {2}).response_code, kInvalidSelection);
}

TEST_F(AnalyserCommands, MultidropFixesTheCurrentAndMovesTheShortAddress) {
    EXPECT_EQ(Send(6, {3}).data, Bytes{3});
    EXPECT_EQ(Send(6, {16}).response_code, kInvalidSelection);
    const Reply current = Send(2);
    // With a polling address other than 0 the current no longer follows the measured value and
    // rests at 4 mA.
    EXPECT_EQ(FloatAt(current.data, 0), 4.0f);
    EXPECT_TRUE(current.device_status & kOutputFixed);
    EXPECT_EQ(Send(40, FloatBytes(12)).response_code, 11) << "in multidrop mode";
    EXPECT_TRUE(device.Transact(Frame(kShortStx, {kPrimaryMaster}, 0, {})).empty());
    // The polling address sits in the low bits beside the master bit: 0x80 | 3 = 0x83. Send is not
    // affected, because the long address does not contain it.
    EXPECT_TRUE(Decode(device.Transact(Frame(kShortStx, {kPrimaryMaster | 3}, 0, {}))));
}

// ---- simulation, diagnosis, reset ---------------------------------------------------------

using AnalyserService = Master;

TEST_F(AnalyserService, CurrentSimulationThroughParametersAndCommand40) {
    // The value is set before the simulation is switched on by parameter 152, so the output goes
    // straight to 15 mA.
    EXPECT_EQ(WriteParameter(153, FloatBytes(15.0f)).response_code, 0);
    EXPECT_EQ(WriteParameter(152, {1}).response_code, 0);
    const Reply simulated = Send(2);
    EXPECT_EQ(FloatAt(simulated.data, 0), 15.0f);
    EXPECT_TRUE(simulated.device_status & kOutputFixed);
    EXPECT_EQ(TransmitterStatus().at(2), 0x80) << "warning 100";
    const float after_exit = FloatAt(Send(40, FloatBytes(0)).data, 0);
    EXPECT_EQ(after_exit, FloatAt(Send(2).data, 0)) << "the live current again";
    // Command 40 and the parameters share one simulation: leaving it with a current of 0 also
    // switches parameter 152 off.
    EXPECT_EQ(ReadWholeParameter(152, 1), 0u);
    EXPECT_EQ(FloatAt(Send(40, FloatBytes(20)).data, 0), 20.0f);
    EXPECT_EQ(Send(40, FloatBytes(2)).response_code, kTooLow);
    EXPECT_EQ(Send(40, FloatBytes(23)).response_code, kTooHigh);
}

// A diagnosis code and where it must show: a single bit in the four bytes of command 48, bits of
// the device status, and the response code of command 1.
struct Diagnosis {
    const char* code;
    int status_byte;
    uint8_t bit;
    uint8_t device_status;
    uint8_t read_pv_code;
};

class AnalyserDiagnosis : public Master, public ::testing::WithParamInterface<Diagnosis> {};

TEST_P(AnalyserDiagnosis, CodeStatusBitAndDeviceStatus) {
    const Diagnosis& d = GetParam();
    Set("v_diagnosecode", d.code);
    // All other bits must be 0, so a code that raises a second diagnosis fails as well.
    Bytes expected(4, 0);
    expected[d.status_byte] = d.bit;
    EXPECT_EQ(TransmitterStatus(), expected);
    EXPECT_EQ(ReadWholeParameter(144, 2), static_cast<unsigned>(std::stoi(d.code)));
    const Reply pv = Send(1);
    EXPECT_EQ(pv.response_code, d.read_pv_code);
    // The cold start and output bits are masked out because they are not what the table is about.
    // More status available is expected for every row, so the table leaves it out.
    EXPECT_EQ(pv.device_status & ~(kColdStart | kOutputFixed), d.device_status | kMoreStatus);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserDiagnosis,
                         ::testing::Values(Diagnosis{"1", 0, 0x01, kMalfunction, 0},
                                           Diagnosis{"8", 0, 0x08, kMalfunction, kSetToNearest},  // update failure
                                           Diagnosis{"37", 0, 0x80, 0, 0}, Diagnosis{"59", 1, 0x80, 0x02, 0},
                                           Diagnosis{"57", 1, 0x40, 0x01, 0}, Diagnosis{"106", 3, 0x02, 0, 0},
                                           Diagnosis{"150", 3, 0x08, 0, 0}));

TEST_F(AnalyserService, MeasuredTemperatureBeyondItsRange) {
    Set("v_temperature_parameter", "260");
    // The value is still reported as measured and not cut off at the end of the range. The error
    // and the status bit go with it.
    EXPECT_NEAR(FloatAt(Send(3).data, 10), 260.0, 1e-4);
    EXPECT_EQ(TransmitterStatus().at(2), 0x01) << "error 61";
    EXPECT_TRUE(Send(0).device_status & 0x02);
}

TEST_F(AnalyserService, NoDiagnosisAtTheStart) {
    EXPECT_EQ(TransmitterStatus(), Bytes(4, 0));
    EXPECT_EQ(ReadWholeParameter(144, 2), 0u);
}

TEST_F(AnalyserService, SelectedDiagnosisShowsItsAlarmStatusAndAssignment) {
    Set("v_diagnosecode", "10");
    // Parameter 128 selects which diagnosis 129 and 130 speak about. 129 tells whether it is
    // active, and 130 whether it drives the output to the error current.
    EXPECT_EQ(WriteParameter(128, {4}).response_code, 0);  // "Error No. 10"
    EXPECT_EQ(ReadWholeParameter(129, 1), 1u);
    EXPECT_EQ(ReadWholeParameter(130, 1), 1u);
    EXPECT_EQ(FloatAt(Send(2).data, 0), 22.0f) << "error current";
    EXPECT_EQ(WriteParameter(130, {0}).response_code, 0);
    // The diagnosis is still active, but without the assignment the current goes back to the
    // measured value and stays below the 22 mA of an error.
    EXPECT_LT(FloatAt(Send(2).data, 0), 20.5f);
    EXPECT_EQ(WriteParameter(128, {5}).response_code, 0);  // "Error No. 25"
    EXPECT_EQ(ReadWholeParameter(129, 1), 0u);
}

TEST_F(AnalyserService, AlarmDelayCountsSimulatedTime) {
    // The delay is set before the diagnosis appears. After 9 the current is still live, and one
    // more completes the 10 and lets the error current through.
    EXPECT_EQ(WriteParameter(131, {10}).response_code, 0);
    Set("v_diagnosecode", "7");
    EXPECT_LT(FloatAt(Send(2).data, 0), 20.5f);
    device.Tick(9);
    EXPECT_LT(FloatAt(Send(2).data, 0), 20.5f);
    device.Tick(1);
    EXPECT_EQ(FloatAt(Send(2).data, 0), 22.0f);
}

TEST_F(AnalyserService, TcTableStatusFollowsItsTemperatures) {
    EXPECT_EQ(ReadWholeParameter(100, 1), 1u);
    // 97 selects a point of the table and 98 then writes the temperature of that point, so the
    // order of the two writes matters.
    EXPECT_EQ(WriteParameter(97, {2}).response_code, 0);
    EXPECT_EQ(WriteParameter(98, FloatBytes(-10.0f)).response_code, 0);  // below point 1
    EXPECT_EQ(ReadWholeParameter(100, 1), 0u);
    EXPECT_EQ(TransmitterStatus().at(3), 0x08) << "warning 150";
    EXPECT_EQ(WriteParameter(97, {5}).response_code, kTooHigh) << "four points";
    // 96 holds the number of points. The selected point 2 still exists after the table is cut to
    // two, so the selection stays.
    EXPECT_EQ(WriteParameter(96, {2}).response_code, 0);
    EXPECT_EQ(ReadWholeParameter(97, 1), 2u);
}

TEST_F(AnalyserService, ConcentrationTableIsEditedThenAccepted) {
    EXPECT_EQ(ReadWholeParameter(87, 1), 0u);
    // 83 selects the point and 86 writes its value, which puts the table's status (87) in
    // progress. Nothing is judged until 3 is written to parameter 81.
    EXPECT_EQ(WriteParameter(83, {2}).response_code, 0);
    EXPECT_EQ(WriteParameter(86, FloatBytes(20.0f)).response_code, 0);  // below point 1
    EXPECT_EQ(ReadWholeParameter(87, 1), 2u) << "in progress";
    // The command is accepted even for a table that does not hold up. The verdict is in parameter
    // 87 and not in the response code.
    EXPECT_EQ(WriteParameter(81, {3}).response_code, 0);
    EXPECT_EQ(ReadWholeParameter(87, 1), 3u) << "invalid data";
    EXPECT_EQ(WriteParameter(86, FloatBytes(90.0f)).response_code, 0);
    EXPECT_EQ(WriteParameter(81, {3}).response_code, 0);
    EXPECT_EQ(ReadWholeParameter(87, 1), 0u);
    EXPECT_EQ(ReadWholeParameter(81, 1), 0u);
    // 82 holds the number of points, so with five of them the selection of point 6 is too high.
    EXPECT_EQ(WriteParameter(82, {5}).response_code, 0);
    EXPECT_EQ(WriteParameter(83, {6}).response_code, kTooHigh);
}

TEST_F(AnalyserService, ConcentrationAsPrimaryValue) {
    // Read before the unit changes, since command 1 reports a concentration afterwards.
    const double conductivity = FloatAt(Send(1).data, 1);
    EXPECT_EQ(Send(44, {57}).response_code, 0);
    EXPECT_NEAR(FloatAt(Send(1).data, 1), conductivity / 53.0, 1e-4) << "NaOH: 53 mS/cm per %";
    EXPECT_EQ(WriteParameter(80, {4}).response_code, 0);
    // The table is a straight line between its two points: 72.5 mS/cm would give 1 + 22.5 / 45 =
    // 1.5 %.
    EXPECT_NEAR(FloatAt(Send(1).data, 1), 1 + (conductivity - 50) / 45, 1e-4)
        << "user table: 50 mS/cm 1 %, 95 mS/cm 2 %";
}

// A reset group and what must be left in one setting of each kind afterwards.
struct Reset {
    uint8_t group;
    const char* pv_unit;
    const char* cell_constant;
    const char* tag;
};

class AnalyserReset : public Master, public ::testing::WithParamInterface<Reset> {};

TEST_P(AnalyserReset, ResetsItsGroup) {
    // All three are moved away from their initial values first, so each row shows both what its
    // group resets and what it leaves alone.
    Set("v_pv_unit", "67");
    Set("v_zellkonstante", "2.5");
    Set("tag", "TI-42");
    const Reply reply = WriteParameter(149, {GetParam().group});
    EXPECT_EQ(reply.response_code, 0);
    EXPECT_EQ(reply.data.at(2), 0) << "reads No Reset when done";
    EXPECT_EQ(device.Get("v_pv_unit"), GetParam().pv_unit);
    EXPECT_EQ(device.Get("v_zellkonstante"), GetParam().cell_constant);
    EXPECT_EQ(device.Get("tag"), GetParam().tag);
}

// Group 1 resets the unit, group 2 the cell constant and group 3 both of these and the tag. Group
// 0 resets nothing.
INSTANTIATE_TEST_SUITE_P(Cases, AnalyserReset,
                         ::testing::Values(Reset{0, "67", "2.5", "TI-42"}, Reset{1, "66", "2.5", "TI-42"},
                                           Reset{2, "67", "1.98", "TI-42"}, Reset{3, "66", "1.98", "LF-101"}));

// ---- time and settings ---------------------------------------------------------------

using AnalyserProcess = Master;

TEST_F(AnalyserProcess, MeasuredValueMovesWithTimeTheSameWayEveryRun) {
    const float at_start = FloatAt(Send(1).data, 1);
    device.Tick(30);
    const float later = FloatAt(Send(1).data, 1);
    EXPECT_NE(at_start, later);
    // The value has to move, but by no more than 2 % of itself.
    EXPECT_NEAR(later, at_start, 0.02 * at_start);
    // The twin gets the same 30 but not a single command, so equal values also show that reading
    // the device does not disturb its process.
    analyser::Analyser twin;
    twin.Tick(30);
    EXPECT_EQ(twin.Get("v_dummy"), device.Get("v_dummy"));
}

TEST(AnalyserSettings, UnknownNamesAndBadValuesChangeNothing) {
    analyser::Analyser device;
    // Refused names and values of different kinds: an unknown name, values out of range, text that
    // is no number, a tag that is too long, a thirteenth month, a fraction for a whole number.
    const std::pair<const char*, const char*> refused[] = {
        {"no_such_variable", "1"}, {"v_zellkonstante", "100"}, {"v_zellkonstante", "abc"},
        {"v_pv_unit", "32"},       {"tag", "lower case"},      {"tag", "TOO-LONG-TAG"},
        {"date", "2024-13-01"},    {"v_input_damping", "2.5"}, {"v_dummy", "5"},
        {"v_diagnosecode", "3"},   {"write_protect", "2"},     {"v_state_operation_mode", "8"},
    };
    for (const auto& [name, value] : refused) EXPECT_FALSE(device.Set(name, value)) << name << "=" << value;
    EXPECT_EQ(device.Get("v_zellkonstante"), "1.98");
    EXPECT_EQ(device.Get("tag"), "LF-101");
    EXPECT_EQ(device.Get("date"), "2024-03-15");
    EXPECT_FALSE(device.Get("no_such_variable"));
}

TEST(AnalyserSettings, EveryNamedSettingReadsBack) {
    // One device serves for all names, so writing a setting back to itself must not disturb the
    // ones that are checked after it.
    analyser::Analyser device;
    for (const std::string& name : analyser::Analyser::SettingNames()) {
        const auto value = device.Get(name);
        ASSERT_TRUE(value) << name;
        if (name == "v_diagnosecode" || name == "v_set_default") continue;  // reading shows another thing than setting
        EXPECT_TRUE(device.Set(name, *value)) << name << "=" << *value;
        EXPECT_EQ(device.Get(name), value) << name;
    }
}

}  // namespace
