// The host on a HART wire to the simulated analyser: the identity of
// command 0, reads and writes through the commands that carry each variable,
// and replies that are damaged, refused by the device or warnings. A reply
// the host cannot read changes none of its values.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analyser/analyser.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/model/menus.h"
#include "test_support.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_codec.h"
#include "hartcomps/wire/wire_device.h"
#include "hartcomps/wire/wire_layout.h"

namespace {

using namespace testing_support;
using hartcomps::Bytes;
using hartcomps::DeviceReply;
using host::Variant;

using Values = std::map<std::string, Variant, std::less<>>;

// Same type and value; a float by its bits, so that NaN equals itself.
bool Same(const Variant& a, const Variant& b) {
    // The types must match first, so a Byte 5 and a Single 5 count as different although their
    // numbers agree.
    if (a.GetType() != b.GetType()) return false;
    switch (a.GetType()) {
        case Variant::Type::Single:
            // Comparing bits also tells 0.0 from -0.0, which the == of floats would call equal.
            return std::bit_cast<uint32_t>(a.AsSingle()) == std::bit_cast<uint32_t>(b.AsSingle());
        case Variant::Type::Double:
            return std::bit_cast<uint64_t>(a.AsDouble()) == std::bit_cast<uint64_t>(b.AsDouble());
        default: return a.Identical(b);
    }
}

// The variables whose value differs between two snapshots of the store.
std::set<std::string> Changed(const Values& before, const Values& after) {
    // Two passes are needed: the first finds names that are new or hold another value, the second
    // those that have gone from the store. A set keeps each name once.
    std::set<std::string> changed;
    for (const auto& [name, value] : after) {
        const auto old = before.find(name);
        if (old == before.end() || !Same(old->second, value)) changed.insert(name);
    }
    for (const auto& [name, value] : before) {
        if (!after.count(name)) changed.insert(name);
    }
    return changed;
}

// ---- the parts of a long reply frame ---------------------------------------------------

size_t DelimiterAt(const Bytes& frame) {
    // Skips the 0xFF preamble, whose length may vary. A frame that is empty or all 0xFF gives
    // frame.size(), which is no valid index, so callers need a frame with a delimiter.
    size_t i = 0;
    while (i < frame.size() && frame[i] == 0xFF) ++i;
    return i;
}

// A long frame has its delimiter at 0, five address bytes at 1 to 5, the command at 6, the byte
// count at 7 and the data from 8. The parity byte comes last.
constexpr size_t kCommandOffset = 6;  // from the delimiter of a long frame
constexpr size_t kDataOffset = 8;

// Sets the last byte to the XOR of all bytes from the delimiter up to the one before it. The
// preamble is left out of the sum, and the frame must not be empty.
void FixParity(Bytes& frame) {
    uint8_t parity = 0;
    for (size_t i = DelimiterAt(frame); i + 1 < frame.size(); ++i) parity ^= frame[i];
    frame.back() = parity;
}

// The frame with other data (a reply's starting at its response code), byte
// count and parity made right.
Bytes WithData(const Bytes& frame, const Bytes& data) {
    const size_t data_at = DelimiterAt(frame) + kDataOffset;
    // Copies everything before the data, so the last byte copied is the byte count, which the next
    // line overwrites. Address and command stay those of the original frame.
    Bytes out(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(data_at));
    out.back() = static_cast<uint8_t>(data.size());
    out.insert(out.end(), data.begin(), data.end());
    // Makes room for the parity byte; FixParity takes the last byte as its target and would
    // otherwise overwrite data.
    out.push_back(0);
    FixParity(out);
    return out;
}

// The data of a long frame, a request's or a reply's.
Bytes DataOf(const Bytes& frame) {
    // Needs a complete long frame: in a shorter one the start would lie behind the end of the
    // range. The last byte is dropped because it is the parity.
    const size_t data_at = DelimiterAt(frame) + kDataOffset;
    return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(data_at), frame.end() - 1);
}

// The command number of a request, long frame or short.
uint8_t CommandOf(const Bytes& request) {
    const size_t delimiter = DelimiterAt(request);
    constexpr uint8_t kLongFrame = 0x80;
    // The top bit of the delimiter tells the two forms apart. With 0x82 the command stands 6 bytes
    // on, after a five-byte address; with 0x02 it stands 2 bytes on, after a one-byte address. A
    // frame too short for this throws from at().
    return request.at(delimiter + (request.at(delimiter) & kLongFrame ? kCommandOffset : 2));
}

// ---- a host wired to the analyser ------------------------------------------------------

class WireDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { host->DeclareAll(); }

    Values Snapshot() const { return host->values->All(); }

    Variant Value(const std::string& name) const { return host->values->Get(name); }

    // A name the analyser does not know becomes NaN, which equals nothing, so the comparison in
    // the test fails instead of passing by chance.
    double DeviceNumber(const std::string& name) const { return std::stod(analyser.Get(name).value_or("nan")); }

    // The request frames sent for one command number.
    std::vector<Bytes> RequestsFor(uint8_t command) const {
        std::vector<Bytes> found;
        for (const Bytes& r : requests) {
            if (CommandOf(r) == command) found.push_back(r);
        }
        return found;
    }

    // Identity and the upload variables, so that every write carries the
    // device's own values besides the one written.
    void Upload() { ASSERT_TRUE(access.Upload().Ok()); }

    // The variables a command's reply brings, for the element selected now.
    std::set<std::string> ReplyVariables(int32_t command) {
        std::set<std::string> names;
        // Reads the first layout of the command. Fields marked info are left out, so a change of
        // such a variable is not among those a caller allows.
        for (const auto& field : device.Layouts(command)->at(0).reply.fields) {
            if (field.variable && !field.info) names.insert(*field.variable);
        }
        return names;
    }

    // The order of these members matters: device holds a reference to the host, and access to both
    // host and device, so each must be declared after what it uses and is destroyed before it.
    // gtest builds a new fixture for each test, so no values or device state pass from one test to
    // the next.
    std::unique_ptr<hartcomps::HostModel> host = NewHost();
    analyser::Analyser analyser;
    std::function<Bytes(const Bytes&)> damage;  // applied to every reply when set
    std::vector<Bytes> requests;
    // Stands in for the wire. The request is recorded and reaches the analyser whole; damage
    // touches the reply alone. So the device may have carried out a command whose answer the host
    // cannot read.
    hartcomps::WireDevice device{*host, [this](const Bytes& request) {
                                     requests.push_back(request);
                                     const Bytes reply = analyser.Transact(request);
                                     return damage ? damage(reply) : reply;
                                 }};
    hartcomps::DeviceAccess access{*host, device, nullptr};
};

// ---- identity --------------------------------------------------------------------------

TEST_F(WireDeviceTest, ConnectStoresTheIdentityAndLearnsTheLongAddress) {
    const DeviceReply reply = device.Connect();
    EXPECT_TRUE(reply.answered);
    EXPECT_TRUE(reply.values_taken);
    EXPECT_EQ(reply.comm_status, 0);
    ASSERT_TRUE(device.Connected());
    EXPECT_EQ(Value("manufacturer_id").ToNumber(), 79);
    EXPECT_EQ(Value("device_type").ToNumber(), 142);
    // 0x04D2E1 is 316129. The literal fixes the expected number, and the next line compares the
    // host with the analyser's own text for it.
    EXPECT_EQ(Value("device_id").ToNumber(), 0x04D2E1);
    EXPECT_EQ(Value("device_id").ToNumber(), DeviceNumber("device_id"));
    EXPECT_EQ(Value("hardware_revision").ToNumber(), DeviceNumber("hardware_revision"));
    EXPECT_EQ(Value("physical_signaling_code").ToNumber(), DeviceNumber("physical_signaling_code"));
    EXPECT_EQ(device.Address()->manufacturer_id, 79);
    EXPECT_EQ(device.Address()->device_type, 142);
    EXPECT_EQ(device.Address()->device_id, 0x04D2E1u);
    EXPECT_EQ(requests.at(0).at(DelimiterAt(requests[0])), 0x02) << "command 0 in a short frame";

    const DeviceReply tags = device.Exchange(13);
    EXPECT_TRUE(tags.values_taken);
    EXPECT_EQ(requests.back().at(DelimiterAt(requests.back())), 0x82) << "then long frames";
    EXPECT_EQ(Value("tag").AsString(), analyser.Get("tag"));
}

// Command 0 carries both values in one byte, the revision in the upper five bits and the signaling
// code in the lower three. Revision 21 with code 2 gives 21 * 8 + 2 = 170, or 0xAA; 31 with 7
// fills the byte to 255. The pairs with a 0 show that neither part leaks into the other.
TEST_F(WireDeviceTest, HardwareRevisionAndSignalingComeFromTheirOwnBits) {
    struct Case {
        const char* hardware_revision;
        const char* physical_signaling_code;
    };
    for (const Case& c : {Case{"21", "2"}, Case{"31", "7"}, Case{"0", "1"}, Case{"30", "0"}, Case{"1", "6"}}) {
        ASSERT_TRUE(analyser.Set("hardware_revision", c.hardware_revision));
        ASSERT_TRUE(analyser.Set("physical_signaling_code", c.physical_signaling_code));
        ASSERT_TRUE(device.Connect().values_taken);
        EXPECT_EQ(Value("hardware_revision").ToNumber(), std::stod(c.hardware_revision)) << c.hardware_revision;
        EXPECT_EQ(Value("physical_signaling_code").ToNumber(), std::stod(c.physical_signaling_code))
            << c.physical_signaling_code;
    }
}

TEST_F(WireDeviceTest, LaterCommandsGoToTheDeviceIdentifiedAndItsPollingAddress) {
    // 65536 is 0x010000, so just the highest of the three id bytes is set. Taken in the wrong byte
    // order it would read as 1.
    ASSERT_TRUE(analyser.Set("device_id", "65536"));
    ASSERT_TRUE(analyser.Set("polling_address", "3"));
    // The analyser now listens at polling address 3, so a call to address 0 gets no reply and the
    // host stays unconnected. The exchange that follows is then refused with a text.
    const DeviceReply silent = device.Connect(0);
    EXPECT_FALSE(silent.answered);
    EXPECT_FALSE(device.Connected());
    EXPECT_FALSE(device.Exchange(13).refused.empty()) << "not connected";

    ASSERT_TRUE(device.Connect(3).values_taken);
    EXPECT_EQ(device.Address()->device_id, 65536u);
    const DeviceReply tags = device.Exchange(13);
    EXPECT_TRUE(tags.answered);
    EXPECT_TRUE(tags.values_taken);
}

TEST_F(WireDeviceTest, AnUploadSendsItsCoverOnceAndReadsEveryUploadVariable) {
    const auto cover = access.UploadCover();
    Upload();
    EXPECT_EQ(device.transactions, static_cast<int64_t>(cover.size()));
    std::vector<int32_t> planned, sent;
    for (const auto& route : cover) planned.push_back(route.command);
    // The list holds every request since the fixture was built, so an extra command, a repeated
    // one or another order fails the comparison.
    for (const Bytes& request : requests) sent.push_back(CommandOf(request));
    EXPECT_EQ(sent, planned);
    for (const auto& name : hartcomps::VariablesInMenu(*host, "upload_variables")) {
        EXPECT_FALSE(Value(name).IsEmpty()) << name << " not read";
    }
}

// ---- reads and writes through the carrying commands -------------------------------------

TEST_F(WireDeviceTest, TagDescriptorAndDateWrittenAndReadBack) {
    Upload();
    struct Case {
        const char* variable;
        const char* value;
    };
    // The values try the limits of the packed text and the date: a one-letter tag that must come
    // back without padding, a descriptor of the full 16 characters with @ (code 0) and ? (code
    // 63), and a leap day.
    for (const Case& c : {Case{"tag", "LF-202"}, Case{"descriptor", "CONDUCTIVITY 2"}, Case{"date", "2023-11-05"},
                          Case{"tag", "A"}, Case{"descriptor", "@_[0123456789]?/"}, Case{"date", "2000-02-29"}}) {
        const auto written = access.Write(c.variable, Variant::String(c.value));
        ASSERT_TRUE(written.Ok()) << c.variable << ": " << written.error;
        EXPECT_EQ(Value(c.variable).AsString(), c.value);
        EXPECT_EQ(analyser.Get(c.variable), c.value);
        // Spoils the host's copy, so the check after the read can pass only if the value really
        // came from the device. The read also puts the right text back before the next write,
        // which sends the host's copies of the other two variables along.
        host->values->Set(c.variable, Variant::String("OTHER"));
        const auto read = access.Read(c.variable);
        ASSERT_TRUE(read.Ok()) << c.variable << ": " << read.error;
        EXPECT_EQ(Value(c.variable).AsString(), c.value) << c.variable;
    }
    // The last write was of the date, which shares its command with the other two texts. They must
    // have gone out unchanged with it.
    EXPECT_EQ(analyser.Get("tag"), "A");
    EXPECT_EQ(analyser.Get("descriptor"), "@_[0123456789]?/");
}

TEST_F(WireDeviceTest, LowerCaseTextIsStoredAsTheDeviceHoldsIt) {
    Upload();
    // Packed text has six bits a character and no lower-case letters. The host must therefore end
    // up with the device's form, not with the text given to Write.
    ASSERT_TRUE(access.Write("tag", Variant::String("lf-303")).Ok());
    EXPECT_EQ(analyser.Get("tag"), "LF-303");
    EXPECT_EQ(Value("tag").AsString(), "LF-303");
}

TEST_F(WireDeviceTest, ParameterReadsFollowTheSelectedElement) {
    Upload();
    // The first name comes again at the end, after other variables have been read, so its element
    // must be selected anew.
    for (const char* name : {"v_zellkonstante", "v_state_operation_mode", "v_verriegelung", "v_input_damping",
                             "v_factor", "v_zellkonstante"}) {
        host->values->Set(name, Variant::Double(-1));  // no value of the device
        const auto read = access.Read(name);
        ASSERT_TRUE(read.Ok()) << name << ": " << read.error;
        EXPECT_FLOAT_EQ(static_cast<float>(Value(name).ToNumber()), static_cast<float>(DeviceNumber(name))) << name;
    }
}

// The layouts are kept, but a variable computed again (its type may have
// changed) lays out every command anew: the tag's width follows its size.
TEST_F(WireDeviceTest, AVariableComputedAgainLaysTheCommandsOutAnew) {
    constexpr int32_t kReadMessageTagDescriptorDate = 13;
    const auto tag_width = [&] {
        for (const auto& field : device.Layouts(kReadMessageTagDescriptorDate)->at(0).reply.fields) {
            if (field.variable == "tag") return field.width.value_or(-1);
        }
        // Returned when the reply has no tag field; like a field without a width, it can match
        // neither expected value.
        return -1;
    };
    EXPECT_EQ(tag_width(), 6);  // eight packed characters
    host->Recompute(host->Find("tag", host::KIND_VARIABLE));
    // The type is fetched after Recompute, so that the size is changed on the type now in use. The
    // change is made before Layouts is asked again, and the new layout sees it: 12 characters of 6
    // bits are 72 bits, or 9 bytes, where 8 characters took 48 bits, or 6 bytes.
    auto* type = dynamic_cast<hartcomps::TypeDefImpl*>(hartcomps::ComputedVariable(*host, "tag")->type_def.get());
    ASSERT_NE(type, nullptr);
    type->size = 12;
    EXPECT_EQ(tag_width(), 9);
}

// The unit goes with a write of 145 for information only: the device keeps
// its own, and the reply brings it back to the host.
TEST_F(WireDeviceTest, WritingAParameterNeverChangesItsUnit) {
    Upload();
    const Variant unit = Value("v_zk_unit");
    ASSERT_EQ(unit.ToNumber(), 243);
    // Gives the host a unit the device does not have. Had it stayed 243, the test could not tell
    // whether the reply brought the unit back.
    host->values->Set("v_zk_unit", Variant::Byte(250));
    // Forgets the requests of the upload, so that those counted below belong to this write.
    requests.clear();
    const auto written = access.Write("v_zellkonstante", Variant::Single(2.5f));
    ASSERT_TRUE(written.Ok()) << written.error;
    EXPECT_EQ(analyser.Get("v_zellkonstante"), "2.5");
    EXPECT_TRUE(Same(Value("v_zk_unit"), unit)) << Value("v_zk_unit").ToNumber();
    EXPECT_TRUE(Same(Value("v_zellkonstante"), Variant::Single(2.5f)));

    const auto sent = RequestsFor(145);
    ASSERT_EQ(sent.size(), 1u);
    // The float goes out as IEEE 754 single precision, highest byte first: 2.5 is 1.25 * 2, which
    // encodes as 0x40200000.
    EXPECT_EQ(DataOf(sent[0]), (Bytes{21, 250, 0x40, 0x20, 0x00, 0x00})) << "index, the host's unit, 2.5";

    host->values->Set("v_zk_unit", Variant::Byte(250));
    ASSERT_TRUE(access.Read("v_zellkonstante").Ok());
    EXPECT_TRUE(Same(Value("v_zk_unit"), unit));
}

// ---- replies the host cannot take -------------------------------------------------------

struct Damage {
    // A label for failure messages and the change itself, a function because it is applied later
    // to whatever reply the analyser gives. The functions capture by value, since DamagesOf has
    // returned by the time they run.
    std::string what;
    std::function<Bytes(const Bytes&)> change;
};

// Every way this test spoils the reply `good`: cut short at each length,
// each single bit flipped, and frames that are well formed but wrong.
std::vector<Damage> DamagesOf(const Bytes& good, bool indexed) {
    std::vector<Damage> damages;
    // Stops one short of the full length, since the whole frame would be a good reply. Length 0 is
    // an empty reply, the case a test may see as no answer.
    for (size_t length = 0; length < good.size(); ++length) {
        damages.push_back({"cut to " + std::to_string(length), [length](const Bytes& r) {
                               return Bytes(r.begin(),
                                            r.begin() + static_cast<std::ptrdiff_t>(std::min(length, r.size())));
                           }});
    }
    // Covers the whole frame, the preamble and the parity byte included. A flipped preamble byte
    // is no longer 0xFF and so looks like an early delimiter.
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            damages.push_back({"byte " + std::to_string(at) + " bit " + std::to_string(bit), [at, bit](const Bytes& r) {
                                   Bytes b = r;
                                   if (at < b.size()) b[at] ^= static_cast<uint8_t>(1 << bit);
                                   return b;
                               }});
        }
    }
    damages.push_back({"another command", [](const Bytes& r) {
                           Bytes b = r;
                           // Flipping the lowest bit turns 13 into 12 and 144 into 145. With the
                           // parity made right again, nothing but the command number gives the
                           // reply away.
                           b[DelimiterAt(b) + kCommandOffset] ^= 0x01;
                           FixParity(b);
                           return b;
                       }});
    // Byte count and parity agree with the shortened data, so the host has to notice that the last
    // field is incomplete.
    damages.push_back({"a data byte less", [](const Bytes& r) {
                           const Bytes data = DataOf(r);
                           return WithData(r, Bytes(data.begin(), data.end() - 1));
                       }});
    damages.push_back({"status bytes only, success", [](const Bytes& r) { return WithData(r, {0x00, 0x00}); }});
    // The top bit of the first status byte marks a communication error, and the lower bits say
    // which. 0x80 in the next entry names none, yet the test still demands a comm_status other
    // than 0.
    damages.push_back({"communication error", [](const Bytes& r) { return WithData(r, {0x88, 0x00}); }});
    damages.push_back({"communication error bit alone", [](const Bytes& r) { return WithData(r, {0x80, 0x00}); }});
    damages.push_back({"garbage", [](const Bytes&) {
                           // The fixed seed makes the same 24 bytes on each call, so a failure can
                           // be repeated.
                           std::mt19937 random(99);
                           Bytes b(24);
                           for (auto& x : b) x = static_cast<uint8_t>(random());
                           return b;
                       }});
    if (indexed) {
        damages.push_back({"another element echoed", [](const Bytes& r) {
                               Bytes data = DataOf(r);
                               // Byte 2 follows the two status bytes and holds the element index.
                               // The tests ask for element 21, so 22 is a sound reply about the
                               // wrong element.
                               data.at(2) = 22;
                               return WithData(r, data);
                           }});
    }
    return damages;
}

TEST_F(WireDeviceTest, ADamagedReplyChangesNoValue) {
    Upload();
    for (const int32_t command : {0, 13, 144, 145, 48}) {
        // Selected before the exchange because the request carries the index. Without damage and
        // with an empty list, the next exchange must succeed and leaves its request at position 0.
        host->values->Set("variable_array_index", Variant::Byte(21));
        damage = nullptr;
        requests.clear();
        ASSERT_TRUE(device.Exchange(command).values_taken) << command;
        // Sent straight to the analyser, past the recording and damaging function, to get the raw
        // reply whose length sets the list of damages.
        const Bytes good = analyser.Transact(requests.at(0));
        // Taken after a good exchange, so the store already holds what this command brings, and
        // any difference later comes from a damaged reply.
        const Values before = Snapshot();
        for (const Damage& d : DamagesOf(good, command == 144 || command == 145)) {
            damage = d.change;
            const DeviceReply reply = device.Exchange(command);
            EXPECT_FALSE(reply.values_taken) << command << ", " << d.what;
            if (reply.answered) {
                EXPECT_NE(reply.comm_status, 0) << command << ", " << d.what;
            } else {
                // An unanswered exchange is accepted only where the change leaves no bytes at all.
                // Any other damage must be reported through comm_status.
                EXPECT_TRUE(d.change(good).empty()) << command << ", " << d.what;
            }
            const auto changed = Changed(before, Snapshot());
            // The name is read from the set only when the check fails, and then the set is not
            // empty. Stopping here is right because the later damages are compared with the same
            // snapshot.
            ASSERT_TRUE(changed.empty()) << command << ", " << d.what << ": " << *changed.begin();
        }
    }
}

TEST_F(WireDeviceTest, AWriteWithoutAReadableReplyLeavesTheHostAsItWas) {
    Upload();
    const std::vector<Damage> damages = {
        {"nothing", [](const Bytes&) { return Bytes{}; }},
        {"parity", [](const Bytes& r) {
             Bytes b = r;
             b.back() ^= 0x01;
             return b;
         }},
        {"cut", [](const Bytes& r) { return Bytes(r.begin(), r.end() - 3); }},
    };
    for (const Damage& d : damages) {
        for (const char* variable : {"tag", "v_zellkonstante"}) {
            const auto route = access.WriteRoute(variable);
            ASSERT_TRUE(route) << variable;
            // Done before the snapshot, as the selection would otherwise count as a change made by
            // the failed write.
            if (route->index) host->values->Set(route->index->first, route->index->second);  // selected by the write
            const Values before = Snapshot();
            damage = d.change;
            const auto written = access.Write(variable, std::string(variable) == "tag" ? Variant::String("NEWTAG")
                                                                                       : Variant::Single(2.5f));
            EXPECT_FALSE(written.Ok()) << d.what << ", " << variable;
            const auto changed = Changed(before, Snapshot());
            EXPECT_TRUE(changed.empty()) << d.what << ", " << variable << ": " << *changed.begin();
        }
    }
}

TEST_F(WireDeviceTest, ACommunicationErrorOfTheDeviceIsReported) {
    ASSERT_TRUE(device.Connect().values_taken);
    Bytes frame = hartcomps::BuildRequestFrame(device.Address(), 0, 13, {}, 5);
    // Spoils the request rather than the reply, so the error is found by the device and told to
    // the host in a frame that is itself sound.
    frame.back() ^= 0x01;
    const Bytes reply = analyser.Transact(frame);  // the device's parity-error reply
    // The host sends a good request, but its real reply is replaced by the error reply obtained
    // above.
    damage = [&](const Bytes&) { return reply; };
    const Values before = Snapshot();
    const DeviceReply result = device.Exchange(13);
    EXPECT_TRUE(result.answered);
    // The flag in the top bit is not part of the reported value.
    EXPECT_EQ(result.comm_status, 0x08) << "the device's own bit: longitudinal parity";
    EXPECT_FALSE(result.values_taken);
    EXPECT_TRUE(Changed(before, Snapshot()).empty());
}

TEST_F(WireDeviceTest, RandomRepliesApplyWholeOrNotAtAll) {
    Upload();
    std::mt19937 random(8128);
    const auto spoiled = [&random](const Bytes& reply, int kind) {
        Bytes b = reply;
        switch (kind) {
            case 0:  // noise
                b.resize(random() % 40);
                for (auto& x : b) x = static_cast<uint8_t>(random());
                return b;
            case 1:  // a few bytes changed
                // Changes one to three bytes. The same position may be hit twice or get its old
                // value back, so such a reply can still be intact and be taken.
                for (int n = 1 + static_cast<int>(random() % 3); n > 0 && !b.empty(); --n) {
                    b[random() % b.size()] = static_cast<uint8_t>(random());
                }
                return b;
            default: {  // any data, well framed
                Bytes data(random() % 30);
                for (auto& x : data) x = static_cast<uint8_t>(random());
                // About half of the replies with three or more data bytes are made to claim
                // success; left to chance, a response code of 0 would be rare. The device status
                // in byte 1 stays random.
                if (data.size() >= 3 && random() % 2) {  // success, and for 144 the element asked for
                    data[0] = 0;
                    data[2] = 21;
                }
                return WithData(reply, data);
            }
        }
    };
    const int32_t commands[] = {0, 3, 13, 48, 144, 12};
    const auto types = hartcomps::HostVariableTypes(*host);
    int taken = 0;
    for (int round = 0; round < 1500; ++round) {
        const int32_t command = commands[random() % std::size(commands)];
        host->values->Set("variable_array_index", Variant::Byte(21));
        Bytes sent_back;
        // Keeps the bytes the host received, to be decoded again below. Each of the three kinds of
        // spoiling gets 500 of the 1500 rounds.
        damage = [&, round](const Bytes& reply) { return sent_back = spoiled(reply, round % 3); };
        // Worked out before the exchange, while element 21 is selected, since the layout depends
        // on the selection.
        const std::set<std::string> carried = ReplyVariables(command);
        const Values before = Snapshot();
        const DeviceReply reply = device.Exchange(command);
        const auto changed = Changed(before, Snapshot());
        if (!reply.answered || reply.comm_status != 0) {
            ASSERT_TRUE(changed.empty()) << "round " << round << ": " << *changed.begin();
            continue;
        }
        for (const auto& name : changed) {
            ASSERT_TRUE(carried.count(name)) << "round " << round << ": " << name;
        }
        // The frame was sound but its values were not taken, so the two status variables are all
        // that may differ.
        if (!reply.values_taken) {
            for (const auto& name : changed) {
                EXPECT_TRUE(name == "response_code" || name == "device_status") << "round " << round << ": " << name;
            }
            continue;
        }
        ++taken;
        const auto layout = device.Layouts(command)->at(0);
        // Decodes the same bytes apart from the device object and compares by bits, because random
        // data can make a float NaN. Each decoded value must be in the store, which shows the
        // reply was applied whole.
        const auto decoded = hartcomps::DecodeMessage(layout.reply, types, DataOf(sent_back));
        ASSERT_TRUE(decoded) << "round " << round;
        for (const auto& [name, value] : *decoded) {
            EXPECT_TRUE(Same(Value(name), value)) << "round " << round << ": " << name;
        }
    }
    damage = nullptr;
    // Without this the test would pass even if the host refused every reply and the checks above
    // never ran.
    EXPECT_GT(taken, 0) << "some well-framed replies are taken";
}

// ---- response codes ---------------------------------------------------------------------

TEST_F(WireDeviceTest, AnErrorCodeBringsOnlyTheStatusBytes) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int32_t command;
        uint8_t response_code;
        const char* device_variable;
    };
    const auto host_sets = [this](const char* name, Variant value) {
        // Captures name and value by copy, because the function runs long after host_sets has
        // returned.
        return [this, name, value] { host->values->Set(name, value); };
    };
    const std::vector<Case> cases = {
        {"write protected",
         [this] {
             // A failed ASSERT here leaves this lambda, not the test, which goes on with the case.
             ASSERT_TRUE(analyser.Set("write_protect", "1"));
             host->values->Set("tag", Variant::String("NEWTAG"));
         },
         18, 7, "tag"},
        {"cell constant too high", host_sets("v_zellkonstante", Variant::Single(1000)), 145, 3, "v_zellkonstante"},
        {"cell constant too low", host_sets("v_zellkonstante", Variant::Single(0.001f)), 145, 4, "v_zellkonstante"},
        {"damping too high", host_sets("v_pv_damping", Variant::Single(61)), 34, 3, "v_pv_damping"},
        {"unknown element", host_sets("variable_array_index", Variant::Byte(7)), 144, 2, "v_zellkonstante"},
    };
    for (const Case& c : cases) {
        // A new analyser drops the write protection and other settings of the case before. The
        // device keeps working because its function reaches the analyser through the fixture. The
        // upload then replaces the values the last case left in the host.
        analyser = analyser::Analyser();
        ASSERT_TRUE(access.Upload().Ok());
        host->values->Set("variable_array_index", Variant::Byte(21));
        // Comes after element 21 is selected, so that the last case can replace it with 7.
        c.prepare();
        const auto device_value = analyser.Get(c.device_variable);
        // Taken after prepare, so the value to be written is already in it. A bare Exchange that
        // is refused leaves that value in the store, as the loop below lets just the status
        // variables change.
        const Values before = Snapshot();
        const DeviceReply reply = device.Exchange(c.command);
        EXPECT_TRUE(reply.answered) << c.what;
        EXPECT_EQ(reply.comm_status, 0) << c.what;
        EXPECT_EQ(reply.response_code, c.response_code) << c.what;
        EXPECT_FALSE(reply.values_taken) << c.what;
        for (const auto& name : Changed(before, Snapshot())) {
            EXPECT_TRUE(name == "response_code" || name == "device_status") << c.what << ": " << name;
        }
        EXPECT_EQ(Value("response_code").ToNumber(), c.response_code) << c.what;
        EXPECT_EQ(Value("device_status").ToNumber(), reply.device_status) << c.what;
        EXPECT_EQ(analyser.Get(c.device_variable), device_value) << c.what;
    }
}

TEST_F(WireDeviceTest, ARefusedWriteLeavesTheDevicesValueInTheHost) {
    Upload();
    // Set on the device after the upload. Unlike a bare Exchange, the refused access.Write must
    // leave LF-101 in the host rather than the text it tried to send.
    ASSERT_TRUE(analyser.Set("write_protect", "1"));
    const auto written = access.Write("tag", Variant::String("NEWTAG"));
    EXPECT_FALSE(written.Ok());
    EXPECT_NE(written.error.find("response code 7"), std::string::npos) << written.error;
    EXPECT_EQ(analyser.Get("tag"), "LF-101");
    EXPECT_EQ(Value("tag").AsString(), "LF-101");
}

TEST_F(WireDeviceTest, AWarningCodeStillBringsTheValues) {
    Upload();
    // The device keeps tenths: 1.23 becomes 1.2, and code 8 tells the host so. The host must take
    // the 1.2 of the reply over its own 1.23.
    host->values->Set("v_pv_damping", Variant::Single(1.23f));
    const DeviceReply reply = device.Exchange(34);
    EXPECT_EQ(reply.response_code, 8);
    EXPECT_TRUE(reply.values_taken);
    EXPECT_FLOAT_EQ(static_cast<float>(DeviceNumber("v_pv_damping")), 1.2f);
    EXPECT_TRUE(Same(Value("v_pv_damping"), Variant::Single(1.2f)));
    EXPECT_EQ(Value("response_code").ToNumber(), 8);

    // The same through access.Write, where 2.26 becomes 2.3. The write counts as done, and the
    // warning goes into the note instead of the error.
    const auto written = access.Write("v_pv_damping", Variant::Single(2.26f));
    EXPECT_TRUE(written.Ok()) << written.error;
    EXPECT_NE(written.note.find("response code 8"), std::string::npos) << written.note;
    EXPECT_TRUE(Same(Value("v_pv_damping"), Variant::Single(2.3f)));
}

}  // namespace
