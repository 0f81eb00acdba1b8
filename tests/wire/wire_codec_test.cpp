// The host's side of the HART wire at unit level: the request frames it
// sends, the reply frames it takes or refuses, and the values of the real
// computed commands encoded into and decoded from their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hartcomps/model/commands.h"
#include "hartcomps/link/hart_frame.h"
#include "test_support.h"
#include "hartcomps/wire/wire_codec.h"
#include "hartcomps/wire/wire_device.h"
#include "hartcomps/wire/wire_layout.h"

namespace {

using namespace testing_support;
using hartcomps::Bytes;
using hartcomps::DeviceAddress;
using host::Variant;

// On the wire the first address byte keeps the low six bits of the manufacturer code and gains the
// bit of the primary master: 79 is 0x4F, its low bits 0x0F, the byte 0x8F. kLongAddress below is
// this address in that form, so the two must be changed together.
const DeviceAddress kAnalyserAddress{79, 142, 0x04D2E1};

// The parity of a frame is the XOR of its bytes from the delimiter on. Callers pass the number of
// preambles as from, which skips them.
uint8_t Xor(const Bytes& bytes, size_t from) {
    uint8_t x = 0;
    for (size_t i = from; i < bytes.size(); ++i) x ^= bytes[i];
    return x;
}

// A slave's reply as this test builds it: preambles, delimiter, the address
// bytes as given, command, byte count, data, parity.
Bytes ReplyFrame(uint8_t delimiter, const Bytes& address, uint8_t command, const Bytes& data, size_t preambles = 5) {
    // Round brackets matter: they ask for this many bytes of 0xFF, where braces would make a list
    // of two bytes.
    Bytes frame(preambles, 0xFF);
    frame.push_back(delimiter);
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(command);
    // The count covers the whole data part, including the two status bytes that StatusBytesAnd
    // puts in front.
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    // The parity is worked out before it is appended, so it does not take part in itself.
    // Preambles stay out: an odd number of them would invert each of its bits.
    frame.push_back(Xor(frame, preambles));
    return frame;
}

// A reply's data: success, no device status, then `data`.
Bytes StatusBytesAnd(const Bytes& data) {
    Bytes bytes{0x00, 0x00};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

const Bytes kLongAddress{0x8F, 142, 0x04, 0xD2, 0xE1};  // primary master, manufacturer 79 & 0x3F

// The well-formed reply of the analyser to a primary master. The tests damage copies of it or
// change one part at a time.
Bytes LongReply(uint8_t command, const Bytes& data, size_t preambles = 5) {
    return ReplyFrame(0x86, kLongAddress, command, data, preambles);
}

// ---- request frames ------------------------------------------------------------------

TEST(HartRequestFrame, LongFrameBytes) {
    // frame holds the complete expected bytes, written out by hand, so that builder and test share
    // no code.
    struct Case {
        DeviceAddress address;
        uint8_t command;
        Bytes data;
        // Zero is allowed and yields a frame that starts at the delimiter.
        uint8_t preambles;
        Bytes frame;
    };
    const std::vector<Case> cases = {
        {kAnalyserAddress,
         1,
         {},
         5,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x8F, 0x8E, 0x04, 0xD2, 0xE1, 0x01, 0x00, 0xB5}},
        // manufacturer code above 63: only its six low bits go into the address
        {{0xFF, 0x01, 0x000001},
         145,
         {21, 243, 0x3F, 0xFD, 0x70, 0xA4},
         3,
         {0xFF, 0xFF, 0xFF, 0x82, 0xBF, 0x01, 0x00, 0x00, 0x01, 0x91, 0x06, 0x15, 0xF3, 0x3F, 0xFD, 0x70, 0xA4, 0x5A}},
        {kAnalyserAddress, 1, {}, 0, {0x82, 0x8F, 0x8E, 0x04, 0xD2, 0xE1, 0x01, 0x00, 0xB5}},
    };
    for (const Case& c : cases) {
        // The first and the last row differ in their preambles alone and end in the same parity,
        // 0xB5: 82^8F^8E^04^D2^E1^01^00.
        EXPECT_EQ(hartcomps::BuildRequestFrame(c.address, 0, c.command, c.data, c.preambles), c.frame)
            << "command " << int(c.command);
    }
}

// Without a device address the builder uses the short form, with delimiter 0x02 and one address
// byte that is 0x80 plus the polling address: 15 gives 0x8F, and the parity 02^8F^00^00 is 0x8D.
TEST(HartRequestFrame, ShortFrameOfCommand0GoesToThePollingAddress) {
    EXPECT_EQ(hartcomps::BuildRequestFrame(std::nullopt, 0, 0, {}, 5),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82}));
    EXPECT_EQ(hartcomps::BuildRequestFrame(std::nullopt, 15, 0, {}, 2),
              (Bytes{0xFF, 0xFF, 0x02, 0x8F, 0x00, 0x00, 0x8D}));
}

// ---- reply frames --------------------------------------------------------------------

TEST(HartReplyFrame, DataStartAtTheResponseCode) {
    struct Case {
        const char* what;
        Bytes bytes;
        // An empty address asks for a short frame, in which polling_address is compared instead.
        std::optional<DeviceAddress> address;
        uint8_t polling_address;
        uint8_t command;
        // The expected data begin with the response code and the device status. The parser strips
        // what lies around them and leaves these two in place.
        Bytes data;
    };
    const Bytes data{0x00, 0x40, 0x01, 0x02, 0x03};
    const std::vector<Case> cases = {
        {"long frame", LongReply(13, data), kAnalyserAddress, 0, 13, data},
        {"no preambles", LongReply(13, data, 0), kAnalyserAddress, 0, 13, data},
        {"many preambles", LongReply(13, data, 20), kAnalyserAddress, 0, 13, data},
        {"bytes after the parity",
         [&] {
             // The byte count fixes where the parity stands, so noise behind it must not disturb
             // the result, not even a byte that looks like a delimiter.
             Bytes b = LongReply(13, data);
             b.insert(b.end(), {0x00, 0xFF, 0x86});
             return b;
         }(),
         kAnalyserAddress, 0, 13, data},
        {"burst bit", ReplyFrame(0x86, {0xCF, 142, 0x04, 0xD2, 0xE1}, 13, data), kAnalyserAddress, 0, 13, data},
        {"status bytes only", LongReply(38, {0x07, 0x00}), kAnalyserAddress, 0, 38, {0x07, 0x00}},
        {"short frame", ReplyFrame(0x06, {0x80}, 0, data), std::nullopt, 0, 0, data},
        {"short frame, polling address 5, burst bit", ReplyFrame(0x06, {0xC5}, 0, data), std::nullopt, 5, 0, data},
    };
    for (const Case& c : cases) {
        // The burst bit, 0x40 in the first address byte, must not count as a difference: 0x8F
        // becomes 0xCF, and polling address 5 becomes 0xC5.
        const auto parsed = hartcomps::ParseReplyFrame(c.bytes, c.address, c.polling_address, c.command);
        // ASSERT and not EXPECT, because the next line dereferences the frame.
        ASSERT_TRUE(parsed.frame) << c.what << ": " << parsed.fault.reason;
        EXPECT_EQ(parsed.frame->data, c.data) << c.what;
    }
}

// Separates the two kinds of damage: a wrong checksum is a parity error, while a frame whose
// structure, sender or command does not match is a framing error. Apart from the two parity rows,
// the frames carry a correct parity or consist of preambles alone.
TEST(HartReplyFrame, FaultsAreFramingOrParityErrors) {
    constexpr uint8_t kFraming = hartcomps::kHostFramingError;
    constexpr uint8_t kParity = hartcomps::kHostParityError;
    const Bytes data{0x00, 0x00, 0x41};
    const auto with_count = [&](uint8_t count) {  // parity made right for the changed count
        Bytes b = LongReply(13, data);
        // Five preambles, then one delimiter, five address bytes and one command put the byte
        // count at index 12.
        b[5 + 7] = count;
        // Xor runs to the end of the buffer, so the old parity has to be zero first or it would be
        // mixed into the new one.
        b.back() = 0;
        b.back() = Xor(b, 5);
        // With three data bytes present, a count of 4 reaches past the end, while 1 and 0 leave no
        // room for the two status bytes.
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        uint8_t comm_status;
    };
    const std::vector<Case> cases = {
        {"parity byte changed",
         [&] {
             Bytes b = LongReply(13, data);
             b.back() ^= 0x01;
             return b;
         }(),
         kParity},
        {"a data byte changed",
         [&] {
             Bytes b = LongReply(13, data);
             // The last data byte changes from 0x41 to 0xC1 and the parity stays as it was, so the
             // two no longer agree.
             b[b.size() - 2] ^= 0x80;
             return b;
         }(),
         kParity},
        {"byte count beyond the bytes", with_count(4), kFraming},
        {"byte count 1", with_count(1), kFraming},
        {"byte count 0", with_count(0), kFraming},
        {"short delimiter on a long frame", ReplyFrame(0x06, kLongAddress, 13, data), kFraming},
        {"a request delimiter", ReplyFrame(0x82, kLongAddress, 13, data), kFraming},
        {"a burst frame delimiter", ReplyFrame(0x81, kLongAddress, 13, data), kFraming},
        {"secondary master", ReplyFrame(0x86, {0x0F, 142, 0x04, 0xD2, 0xE1}, 13, data), kFraming},
        {"other manufacturer", ReplyFrame(0x86, {0x8E, 142, 0x04, 0xD2, 0xE1}, 13, data), kFraming},
        {"other device type", ReplyFrame(0x86, {0x8F, 143, 0x04, 0xD2, 0xE1}, 13, data), kFraming},
        {"other device id", ReplyFrame(0x86, {0x8F, 142, 0x04, 0xD2, 0xE0}, 13, data), kFraming},
        {"reply to another command", LongReply(12, data), kFraming},
        {"preambles only", Bytes(7, 0xFF), kFraming},
    };
    for (const Case& c : cases) {
        // Each row is parsed as the analyser's answer to command 13, so a faultless frame from
        // another sender or for another command fails too.
        const auto parsed = hartcomps::ParseReplyFrame(c.bytes, kAnalyserAddress, 0, 13);
        EXPECT_FALSE(parsed.frame) << c.what;
        // Something did arrive, so the device counts as present however bad the bytes are.
        EXPECT_FALSE(parsed.fault.no_device) << c.what;
        EXPECT_EQ(parsed.fault.comm_status, c.comm_status) << c.what;
        EXPECT_FALSE(parsed.fault.reason.empty()) << c.what;
    }
}

TEST(HartReplyFrame, ShortFrameFromAnotherPollingAddressIsRefused) {
    // 0x81 comes from polling address 1, while the host asked address 0.
    const auto parsed = hartcomps::ParseReplyFrame(ReplyFrame(0x06, {0x81}, 0, {0, 0}), std::nullopt, 0, 0);
    EXPECT_FALSE(parsed.frame);
    EXPECT_EQ(parsed.fault.comm_status, hartcomps::kHostFramingError);
}

// Empty input is a case of its own: no_device is set and comm_status stays 0, because silence is
// not a transmission error. SendHandling keeps the two apart as well.
TEST(HartReplyFrame, NothingMeansNoDevice) {
    const auto parsed = hartcomps::ParseReplyFrame({}, kAnalyserAddress, 0, 13);
    EXPECT_FALSE(parsed.frame);
    EXPECT_TRUE(parsed.fault.no_device);
    EXPECT_EQ(parsed.fault.comm_status, 0);
}

// Cuts one long and one short frame at each possible length. A receiver that stops early must
// report an error and must not hand over part of the data.
TEST(HartReplyFrame, EveryTruncationIsRefused) {
    for (const Bytes& whole : {LongReply(13, {0x00, 0x00, 0x41, 0x42}), ReplyFrame(0x06, {0x80}, 0, {0x00, 0x00})}) {
        // Both frames have five preambles, so index 5 is the delimiter, and 0x86 marks the long
        // form.
        const bool long_frame = whole[5] == 0x86;
        const auto address = long_frame ? std::optional(kAnalyserAddress) : std::nullopt;
        const uint8_t command = long_frame ? 13 : 0;
        // The uncut frame must be accepted first. Otherwise the refusals below could have some
        // other cause than the missing bytes.
        ASSERT_TRUE(hartcomps::ParseReplyFrame(whole, address, 0, command).frame);
        // Starts at 1 because no bytes at all would mean a missing device. Lengths 1 to 5 leave
        // nothing but preambles.
        for (size_t length = 1; length < whole.size(); ++length) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            const auto parsed = hartcomps::ParseReplyFrame(cut, address, 0, command);
            EXPECT_FALSE(parsed.frame) << length;
            EXPECT_FALSE(parsed.fault.no_device) << length;
            EXPECT_NE(parsed.fault.comm_status, 0) << length;
        }
    }
}

// ---- values of the real commands -------------------------------------------------------

class WireCodec : public ::testing::Test {
protected:
    void SetUp() override { host->DeclareAll(); }

    // The command's only transaction, computed for the values the host holds now.
    hartcomps::WireTransactionLayout Layout(const std::string& command) {
        auto item = host->Find(command, host::KIND_COMMAND);
        EXPECT_NE(item, nullptr) << command;
        host->EnsureComputed(item);
        // Computed anew on each call, since a layout can depend on values set in the meantime:
        // InfoFieldsBringNoValue sets variable_array_index before it asks for
        // write_unit_parameter.
        host->Recompute(item);
        // A cast to a reference throws std::bad_cast if the item is not a command, so a wrong
        // definition ends the test here.
        const auto layouts = hartcomps::ComputeWireLayout(
            dynamic_cast<const hartcomps::CommandDefImpl&>(*item->DefinitionObject()), types);
        // EXPECT records a wrong count and goes on. If there is no transaction, at(0) throws.
        EXPECT_EQ(layouts.size(), 1u) << command;
        return layouts.at(0);
    }

    Bytes Encode(const hartcomps::WireMessageLayout& message, const std::map<std::string, Variant>& values) {
        // A fresh store for each call, so values of an earlier call cannot leak in. A variable
        // that is left out still has its field sent: the date tests set the date alone and get a
        // request of full length.
        hartcomps::ValueStore store;
        for (const auto& [name, value] : values) store.Set(name, value);
        return hartcomps::EncodeMessage(message, types, store);
    }

    // The decoded values by variable; nothing when the bytes were too few.
    std::optional<std::map<std::string, Variant>> Decode(const hartcomps::WireMessageLayout& message,
                                                         const Bytes& bytes) {
        const auto decoded = hartcomps::DecodeMessage(message, types, bytes);
        if (!decoded) return std::nullopt;
        std::map<std::string, Variant> values;
        for (const auto& [variable, value] : *decoded) {
            // emplace refuses a name that is already there, which exposes a layout that delivers
            // one variable from two fields.
            EXPECT_TRUE(values.emplace(variable, value).second) << variable << " twice";
        }
        return values;
    }

    const hartcomps::TypeDefImpl& TypeOf(const std::string& variable) {
        const auto* type = types(variable);
        EXPECT_NE(type, nullptr) << variable;
        return *type;
    }

    // Must stand before types, whose initialiser uses *host: members are initialised in the order
    // of their declaration.
    std::unique_ptr<hartcomps::HostModel> host = NewHost();
    hartcomps::VariableTypes types = hartcomps::HostVariableTypes(*host);
};

// Whatever numeric type the host holds, four bytes of a single go out, highest byte first. 2.5 as
// a double becomes 40 20 00 00, and the integer -1 becomes BF 80 00 00.
TEST_F(WireCodec, FloatIsBigEndianSingle) {
    const auto request = Layout("write_pv_damping_value").request;
    struct Case {
        Variant value;
        Bytes bytes;
    };
    // 1e-40 is below the smallest normal single. It must go out as the denormal 00 01 16 C2 and
    // not be flushed to zero.
    for (const Case& c :
         {Case{Variant::Single(1.98f), {0x3F, 0xFD, 0x70, 0xA4}}, Case{Variant::Double(2.5), {0x40, 0x20, 0x00, 0x00}},
          Case{Variant::Integer(-1), {0xBF, 0x80, 0x00, 0x00}},
          Case{Variant::Single(1e-40f), {0x00, 0x01, 0x16, 0xC2}}}) {
        EXPECT_EQ(Encode(request, {{"v_pv_damping", c.value}}), c.bytes) << c.value.ToNumber();
    }
    // The reply has response code and device status in front of the value, the request does not.
    const auto decoded = Decode(Layout("write_pv_damping_value").reply, {0x00, 0x00, 0x3F, 0xFD, 0x70, 0xA4});
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->at("v_pv_damping").Identical(Variant::Single(1.98f)));
}

// The width comes from the layout and not from the variant: Byte(7) fills three bytes as 00 00 07.
// On the way back the width picks the type, a Long for three bytes and a Byte for one.
TEST_F(WireCodec, UnsignedIsBigEndianInItsWidth) {
    const auto layout = Layout("write_final_assembly_number");
    EXPECT_EQ(Encode(layout.request, {{"final_assembly_number", Variant::Long(0x123456)}}), (Bytes{0x12, 0x34, 0x56}));
    // 0xFFFFFF is the largest number for three bytes. The next one up, 0x1000000, is refused in
    // NumbersThatDoNotFitAreRefused.
    EXPECT_EQ(Encode(layout.request, {{"final_assembly_number", Variant::Long(0xFFFFFF)}}), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Encode(layout.request, {{"final_assembly_number", Variant::Byte(7)}}), (Bytes{0x00, 0x00, 0x07}));
    const auto decoded = Decode(layout.reply, {0x00, 0x00, 0xAB, 0xCD, 0xEF});
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->at("final_assembly_number").Identical(Variant::Long(0xABCDEF)));

    const auto one_byte = Layout("write_number_of_response_preambles");
    EXPECT_EQ(Encode(one_byte.request, {{"response_preambles", Variant::Long(20)}}), (Bytes{20}));
    const auto preambles = Decode(one_byte.reply, {0x00, 0x00, 0xFE});
    ASSERT_TRUE(preambles);
    EXPECT_TRUE(preambles->at("response_preambles").Identical(Variant::Byte(0xFE)));
}

TEST_F(WireCodec, NumbersThatDoNotFitAreRefused) {
    const auto three_bytes = Layout("write_final_assembly_number").request;
    const auto one_byte = Layout("write_number_of_response_preambles").request;
    struct Case {
        // Points at one of the two layouts above, which live until the test ends.
        const hartcomps::WireMessageLayout* message;
        std::string variable;
        Variant value;
    };
    // The rows sit just outside the limits: 0x1000000 and 256 are the first numbers too large for
    // three bytes and one, and -1 is just below zero. NaN needs a row of its own, since its
    // comparisons with a limit are false and a simple range test would let it through.
    const std::vector<Case> cases = {
        {&three_bytes, "final_assembly_number", Variant::Long(0x1000000)},
        {&three_bytes, "final_assembly_number", Variant::Long(-1)},
        {&three_bytes, "final_assembly_number", Variant::Double(1.5)},
        {&three_bytes, "final_assembly_number", Variant::String("ten")},
        {&one_byte, "response_preambles", Variant::Integer(256)},
        {&one_byte, "response_preambles", Variant::Double(std::numeric_limits<double>::quiet_NaN())},
        {&one_byte, "response_preambles", Variant::Double(std::numeric_limits<double>::infinity())},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(Encode(*c.message, {{c.variable, c.value}}), hartcomps::WireError)
            << hartcomps::VariantText(c.value);
    }
}

// Four characters share three bytes. A, B, C and D become the codes 1, 2, 3 and 4, in bits 000001
// 000010 000011 000100, which read in eights are 04 20 C4. A blank is 100000, so four of them give
// 82 08 20.
TEST_F(WireCodec, PackedAsciiTagSixBitsPerCharacter) {
    const auto request = Layout("read_unique_identifier_with_tag").request;
    EXPECT_EQ(Encode(request, {{"tag", Variant::String("ABCD")}}), (Bytes{0x04, 0x20, 0xC4, 0x82, 0x08, 0x20}));
    EXPECT_EQ(Encode(request, {{"tag", Variant::String("abcd")}}), (Bytes{0x04, 0x20, 0xC4, 0x82, 0x08, 0x20}))
        << "lower case goes as capitals";
    // An empty variant is sent as a blank tag, while the number 5 is refused in the next test.
    EXPECT_EQ(Encode(request, {{"tag", Variant()}}), (Bytes{0x82, 0x08, 0x20, 0x82, 0x08, 0x20})) << "all blanks";

    const auto layout = Layout("write_tag_descriptor_date");

    struct Case {
        std::string sent;
        std::string read;
    };
    // Shorter texts are filled with blanks on the wire, and these do not come back: "X" returns as
    // "X" and not as eight characters. Blanks inside a text, as in "Q  Q", must survive.
    for (const Case& c : {Case{"LF-101", "LF-101"}, Case{"ABCDEFGH", "ABCDEFGH"}, Case{"@_[]?/ 9", "@_[]?/ 9"},
                          Case{"X", "X"}, Case{"", ""}, Case{"Q  Q", "Q  Q"}, Case{"lf-101x", "LF-101X"}}) {
        // The encoded request, with two status bytes in front, serves as the reply. That works
        // because both messages carry the same fields in the same order.
        const auto decoded =
            Decode(layout.reply, StatusBytesAnd(Encode(layout.request, {{"tag", Variant::String(c.sent)},
                                                                        {"descriptor", Variant::String(c.sent)},
                                                                        {"date", Variant::String("2000-01-01")}})));
        ASSERT_TRUE(decoded) << c.sent;
        EXPECT_EQ(decoded->at("tag").AsString(), c.read);
        EXPECT_EQ(decoded->at("descriptor").AsString(), c.read);
    }
}

TEST_F(WireCodec, TextsThePackedAlphabetCannotCarryAreRefused) {
    const auto request = Layout("read_unique_identifier_with_tag").request;
    // Letters a to z are turned into capitals, but the other characters above the underscore, such
    // as the backquote, braces and tilde, have no code. The last two texts have nine characters
    // for a field of eight, and trailing blanks are not trimmed to make one fit.
    for (const std::string text : {"ä", "TAG~", "a{b}", "`", "TAB\t", "\x7F", "NEW\nLINE", "ABCDEFGHI", "LF-101   "}) {
        EXPECT_THROW(Encode(request, {{"tag", Variant::String(text)}}), hartcomps::WireError) << text;
    }
    EXPECT_THROW(Encode(request, {{"tag", Variant::Long(5)}}), hartcomps::WireError) << "a number is no text";
    const auto message = Layout("write_message").request;
    // 32 characters fill the field exactly, in 24 bytes. One more must be refused and not cut off.
    EXPECT_NO_THROW(Encode(message, {{"message", Variant::String(std::string(32, 'M'))}}));
    EXPECT_THROW(Encode(message, {{"message", Variant::String(std::string(33, 'M'))}}), hartcomps::WireError);
}

// The year travels as its distance from 1900 in one byte, so 2024 is 124 and the range ends with
// 2155 as 255.
TEST_F(WireCodec, DateIsDayMonthYearSince1900) {
    const auto layout = Layout("write_tag_descriptor_date");
    struct Case {
        const char* text;
        Bytes bytes;
    };
    for (const Case& c :
         {Case{"2024-03-15", {15, 3, 124}}, Case{"1900-01-01", {1, 1, 0}}, Case{"2155-12-31", {31, 12, 255}},
          Case{"2024-02-29", {29, 2, 124}}, Case{"2000-02-29", {29, 2, 100}}}) {
        const Bytes request = Encode(layout.request, {{"date", Variant::String(c.text)}});
        ASSERT_EQ(request.size(), 21u);
        // Tag and descriptor come first with 6 and 12 bytes, so the date takes the last three of
        // the 21, from index 18.
        EXPECT_EQ(Bytes(request.begin() + 18, request.end()), c.bytes) << c.text;
        const auto decoded = Decode(layout.reply, StatusBytesAnd(request));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->at("date").AsString(), c.text);
        // A date typed in stays a text. Its conversion to bytes is left to the encoder.
        EXPECT_TRUE(hartcomps::ValueFromText(TypeOf("date"), c.text).Identical(Variant::String(c.text)));
    }
}

// The form is strict: four, two and two digits with hyphens and nothing around them. 1899 and 2156
// have the right form, but their distance from 1900 does not fit into one byte. Text from a person
// and a value for the wire are held to the same rule.
TEST_F(WireCodec, InvalidDatesAreRefused) {
    const auto request = Layout("write_tag_descriptor_date").request;
    for (const std::string text : {"1899-12-31", "2156-01-01", "2024-3-15", "24-03-15", "2024/03/15", "2024-03-15x",
                                   " 2024-03-15", "2024-+3-15", "15.03.2024", "today"}) {
        EXPECT_THROW(Encode(request, {{"date", Variant::String(text)}}), hartcomps::WireError) << text;
        EXPECT_THROW(hartcomps::ValueFromText(TypeOf("date"), text), hartcomps::WireError) << text;
    }
}

// A person must enter a day of the calendar; what the device reported (day 0
// while its date is unset) goes back as it came, so that a tag can still be
// written with command 18.
TEST_F(WireCodec, DatesOffTheCalendarAreRefusedFromAPersonButSentBackAsTheDeviceGaveThem) {
    const auto layout = Layout("write_tag_descriptor_date");
    // These have the right form and a year in range, so nothing but the calendar speaks against
    // them. 1900 was no leap year, being divisible by 100 and not by 400, whereas 2000-02-29
    // passes in the date test above.
    for (const std::string text : {"1900-00-00", "2024-13-01", "2024-00-10", "2024-01-00", "2024-01-32", "2023-02-29",
                                   "1900-02-29", "2024-04-31"}) {
        EXPECT_THROW(hartcomps::ValueFromText(TypeOf("date"), text), hartcomps::WireError) << text;
        // The encoder does not consult the calendar: 2024-13-01 goes out as 1, 13, 124 and returns
        // as the same text.
        const Bytes request = Encode(layout.request, {{"date", Variant::String(text)}});
        const auto decoded = Decode(layout.reply, StatusBytesAnd(request));
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(decoded->at("date").AsString(), text);
    }
}

// Hardware revision (upper five bits) and physical signalling code (lower
// three) share the tenth byte of the identity.
TEST_F(WireCodec, IdentityReplySharesOneByte) {
    const auto reply = Layout("read_unique_identifier").reply;
    struct Case {
        uint8_t shared;
        uint8_t hardware_revision;
        uint8_t physical_signaling_code;
    };
    // 0xAA is 10101 010 in bits, so the upper five give 21 and the lower three give 2. 0xFF takes
    // both fields to their maximum, 31 and 7.
    for (const Case& c : {Case{0x08, 1, 0}, Case{0xAA, 21, 2}, Case{0xFF, 31, 7}, Case{0x01, 0, 1}, Case{0x00, 0, 0}}) {
        const Bytes bytes{0x00, 0x40, 254, 79, 142, 5, 5, 2, 210, c.shared, 0x00, 0x04, 0xD2, 0xE1};
        const auto decoded = Decode(reply, bytes);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->at("hardware_revision").Identical(Variant::Byte(c.hardware_revision))) << int(c.shared);
        EXPECT_TRUE(decoded->at("physical_signaling_code").Identical(Variant::Byte(c.physical_signaling_code)))
            << int(c.shared);
        EXPECT_TRUE(decoded->at("manufacturer_id").Identical(Variant::Byte(79)));
        EXPECT_TRUE(decoded->at("device_id").Identical(Variant::Long(0x04D2E1)));
        EXPECT_TRUE(decoded->at("device_status").Identical(Variant::Byte(0x40)));
        // Fourteen bytes give twelve values: the constant yields none, the shared byte yields two
        // and the three bytes of the device id yield one.
        EXPECT_EQ(decoded->size(), 12u) << "every field but the constant";
        // The constant is absent from the decoded values, so the encoder has to supply it from the
        // layout to arrive at the same bytes.
        EXPECT_EQ(Encode(reply, *decoded), bytes) << "the two fields go back into one byte";
    }
    // A reply of zeros gives a full set of small values, of which one at a time is then pushed
    // past its limit.
    std::map<std::string, Variant> values = *Decode(reply, Bytes(14, 0));
    values["hardware_revision"] = Variant::Byte(32);
    EXPECT_THROW(Encode(reply, values), hartcomps::WireError) << "more than five bits";
    // Put back into range, so that the next refusal can come from the signalling code alone.
    values["hardware_revision"] = Variant::Byte(1);
    values["physical_signaling_code"] = Variant::Byte(8);
    EXPECT_THROW(Encode(reply, values), hartcomps::WireError) << "more than three bits";
}

// A field marked INFO takes up its bytes but does not change the host's variable when a message is
// decoded. When a message is encoded, it is sent like the others.
TEST_F(WireCodec, InfoFieldsBringNoValue) {
    const auto reply = Layout("write_pv_range_values").reply;
    // After the status bytes and the unit comes the upper value, 42 C8 00 00 or 100.0, and then
    // the lower one, 3F 80 00 00 or 1.0. A decoder that left out the unit's byte would read both
    // wrong.
    const auto decoded = Decode(reply, {0x00, 0x00, 66, 0x42, 0xC8, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->count("v_range_value_unit"), 0u);
    EXPECT_EQ(decoded->at("v_upper_range_value").ToNumber(), 100.0);
    EXPECT_EQ(decoded->at("v_lower_range_value").ToNumber(), 1.0);

    // Must come before Layout, since the index chooses the parameter that the command carries: 21
    // stands for v_zellkonstante.
    host->values->Set("variable_array_index", Variant::Byte(21));
    const auto parameter = Layout("write_unit_parameter").request;
    const auto request = Decode(parameter, {21, 243, 0x3F, 0xFD, 0x70, 0xA4});
    ASSERT_TRUE(request);
    // The index and the unit are INFO here, which leaves the parameter as the one value.
    EXPECT_EQ(request->size(), 1u);
    EXPECT_TRUE(request->at("v_zellkonstante").Identical(Variant::Single(1.98f)));
    EXPECT_EQ(Encode(parameter, {{"variable_array_index", Variant::Byte(21)},
                                 {"v_zk_unit", Variant::Byte(243)},
                                 {"v_zellkonstante", Variant::Single(1.98f)}}),
              (Bytes{21, 243, 0x3F, 0xFD, 0x70, 0xA4}))
        << "INFO fields are sent";
}

TEST_F(WireCodec, ReplyLengthAgainstTheLayout) {
    const auto reply = Layout("read_tag_descriptor_date").reply;
    ASSERT_EQ(reply.length, 23);
    // 0x82 is filler for the text fields. The bytes set next give a clean status and 1, 1, 100 for
    // the date, which is 2000-01-01.
    Bytes bytes(23, 0x82);
    bytes[0] = bytes[1] = 0;
    bytes[20] = 1;
    bytes[21] = 1;
    bytes[22] = 100;
    // Lengths 0 to 22 all give nothing, so no partial set of values comes out, even when the
    // leading fields are complete.
    for (size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(Decode(reply, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))))
            << length;
    }
    const auto whole = Decode(reply, bytes);
    ASSERT_TRUE(whole);
    Bytes longer = bytes;
    // Bytes beyond the layout are ignored, and the values must be the same as without them.
    longer.insert(longer.end(), {0x01, 0x02, 0x03});
    const auto extended = Decode(reply, longer);
    ASSERT_TRUE(extended);
    ASSERT_EQ(extended->size(), whole->size());
    for (const auto& [variable, value] : *whole) EXPECT_TRUE(extended->at(variable).Identical(value)) << variable;
    EXPECT_EQ(whole->at("date").AsString(), "2000-01-01");
}

// ---- random bytes --------------------------------------------------------------------

// An accepted reply is exactly a well-formed frame of the data taken, up to
// bytes after its parity; anything else is refused without a crash.
TEST(HartReplyFrameFuzz, RandomBytesAreTakenOnlyAsWellFormedFrames) {
    // A fixed seed makes each run draw the same bytes, so a failing round can be repeated by its
    // number.
    std::mt19937 random(4711);
    const std::vector<Bytes> valid = {LongReply(13, {0x00, 0x00, 0x41, 0x42, 0x43}), LongReply(13, {0x00, 0x00})};
    int accepted = 0;
    for (int round = 0; round < 6000; ++round) {
        Bytes bytes;
        // Even rounds use pure noise, odd ones a valid frame with small damage, which gets much
        // deeper into the parser.
        if (round % 2 == 0) {
            bytes.resize(random() % 32);
            for (auto& b : bytes) b = static_cast<uint8_t>(random());
            // Every fourth round starts with the right delimiter, since noise would seldom pass
            // that first test.
            if (round % 4 == 0 && !bytes.empty()) bytes[0] = 0x86;
        } else {
            bytes = valid[random() % valid.size()];
            // One to three bytes are overwritten. A new byte can equal the old one, which is how
            // an intact frame may remain.
            for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            }
        }
        const auto parsed = hartcomps::ParseReplyFrame(bytes, kAnalyserAddress, 0, 13);
        if (!parsed.frame) {
            // A refusal has exactly one of two reasons: no bytes at all, or an error status that
            // is not zero.
            EXPECT_TRUE(parsed.fault.no_device ? bytes.empty() : parsed.fault.comm_status != 0) << "round " << round;
            continue;
        }
        ++accepted;
        // The loop needs no bound, because an accepted frame has its delimiter after the preambles
        // and that is not 0xFF.
        size_t preambles = 0;
        while (bytes[preambles] == 0xFF) ++preambles;
        // Rebuilds the frame from the parsed data, with count and parity computed afresh. The five
        // address bytes are copied from the input, since the burst bit may differ from
        // kLongAddress in an accepted reply.
        const Bytes frame = ReplyFrame(0x86,
                                       Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(preambles) + 1,
                                             bytes.begin() + static_cast<std::ptrdiff_t>(preambles) + 6),
                                       13, parsed.frame->data, preambles);
        // Has to come before std::equal, which reads as many bytes from the input as the rebuilt
        // frame has.
        ASSERT_LE(frame.size(), bytes.size()) << "round " << round;
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin())) << "round " << round;
        EXPECT_GE(parsed.frame->data.size(), 2u);
    }
    // Without an accepted frame the comparison above would not have run, and the test would pass
    // without proving anything.
    EXPECT_GT(accepted, 0) << "the changes sometimes leave a frame intact";
}

// Every command's reply layout, for every element of the parameter
// commands: fewer bytes than the layout give nothing, enough give a value
// for every field that is neither INFO nor a constant.
TEST(WireDecodeFuzz, EveryReplyLayoutTakesAnyBytesOfItsLength) {
    auto host = NewHost();
    host->DeclareAll();
    // The exchange function is left empty because the device is used here for its layouts and
    // sends nothing.
    hartcomps::WireDevice device(*host, hartcomps::InProcessLink::Exchange{});
    const auto types = hartcomps::HostVariableTypes(*host);
    std::vector<hartcomps::WireMessageLayout> replies;
    size_t commands = 0;
    // The command number is one byte in the frame, so this range covers every possible command.
    // Numbers without a layout are skipped.
    for (int32_t number = 0; number <= 255; ++number) {
        if (!device.Layouts(number)) continue;
        ++commands;
        const bool indexed = number == 144 || number == 145;
        for (int32_t index = 0; index <= (indexed ? 255 : 0); ++index) {
            // Set before the layouts are asked for again, as those of 144 and 145 follow the
            // index. For other commands the loop runs once, with index 0.
            host->values->Set("variable_array_index", Variant::Byte(static_cast<uint8_t>(index)));
            for (const auto& transaction : *device.Layouts(number)) {
                // A reply without a length is left out, since the rounds below dereference it.
                if (transaction.reply.length) replies.push_back(transaction.reply);
            }
        }
    }
    // Also ensures that replies is not empty, as the modulo below would otherwise divide by zero.
    ASSERT_GT(replies.size(), commands) << "the elements of 144 and 145 besides one layout per command";

    std::mt19937 random(20240601);
    for (int round = 0; round < 4000; ++round) {
        const auto& reply = replies[random() % replies.size()];
        // Between 0 and seven bytes more than the layout needs, so short, exact and overlong
        // replies all occur.
        Bytes bytes(random() % (static_cast<size_t>(*reply.length) + 8));
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        const auto decoded = hartcomps::DecodeMessage(reply, types, bytes);
        // Checks both directions: too few bytes must give nothing, and enough must give values
        // whatever the bytes are.
        ASSERT_EQ(decoded.has_value(), bytes.size() >= static_cast<size_t>(*reply.length)) << "round " << round;
        if (!decoded) continue;
        size_t carried = 0;
        // A constant has no variable and an INFO field brings no value, so neither is counted.
        for (const auto& field : reply.fields) carried += field.variable && !field.info ? 1 : 0;
        EXPECT_EQ(decoded->size(), carried) << "round " << round;
    }
}

}  // namespace
