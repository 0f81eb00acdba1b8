// The component's identity object as the host sees it, and the icon decoder.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/error.h"
#include "resources/icons.h"
#include "zorqlt.h"

namespace {

using host::IKernelInformation;

// Checks the component's identity object through the interface a host uses, then feeds the icon
// decoder both good and damaged input. The fixture tests read fixed texts, the version, menu
// names, the library folder and the icons from one object made by CreateKernelInformation. The
// server path is compared with what the dynamic loader reports for this process, so the library
// must be loaded when that test runs. The decoder tests need no fixture: they start from the
// embedded device icon, cut or patch a copy of it, and expect host::Error for each damaged
// variant.
class KernelInformationTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees an object another test has
    // used.
    std::shared_ptr<IKernelInformation> info = zorqlt::CreateKernelInformation();
};

TEST_F(KernelInformationTest, FixedTexts) {
    EXPECT_EQ(info->DeviceDescription(), "Electrochemical Analyser (Conductivity - inductive)");
    EXPECT_EQ(info->DeviceName(), "Quelta Duzo. I / Rondel / V2.10");
    EXPECT_EQ(info->ManufacturerName(), "Orvane");
    EXPECT_EQ(info->ServerName(), "ZORQLT.dll");
    EXPECT_EQ(info->ExternalHelpFile(), "");
}

TEST_F(KernelInformationTest, LocalVersionIsFileVersionAfterABlank) {
    const std::string version = info->GetLocalVersion();
    EXPECT_EQ(version.size(), 11u);
    EXPECT_EQ(version.front(), ' ');
    EXPECT_EQ(version, " 1.4.188.39");
}

// Ids without a menu give an empty string and no error: 7 and 11 lie between ids that have names,
// while 0, 13, -1 and the two int32_t limits lie outside them.
TEST_F(KernelInformationTest, StdMenuEntry) {
    const struct {
        int32_t id;
        const char* name;
    } cases[] = {
        {1, "UPLOAD_MENU_DTM"},
        {2, "UPLOAD_MENU_DTM"},
        {3, "mn_matrix_parameters_lf"},
        {4, "__ZOR__process_variables"},
        {5, "__ZOR__process_variables"},
        {6, "__ZOR__status_display"},
        {7, ""},
        {11, ""},
        {12, "__ZOR__connection_menu"},
        {0, ""},
        {13, ""},
        {-1, ""},
        {INT32_MIN, ""},
        {INT32_MAX, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(info->StdMenuEntry(c.id), c.name) << "menu id " << c.id;
}

TEST_F(KernelInformationTest, NoExtendedMenus) {
    for (int32_t index : {INT32_MIN, -1, 0, 1, 2, 100}) {
        EXPECT_EQ(info->ExtMenuEntry(index), "") << "index " << index;
        // The three outputs start with recognisable values, so the checks below prove that the
        // call leaves them alone and does not clear them.
        int32_t application_id = 77;
        std::string name = "name before";
        std::string description = "description before";
        info->GetExtMenuDescription(index, application_id, name, description);
        EXPECT_EQ(application_id, 77);
        EXPECT_EQ(name, "name before");
        EXPECT_EQ(description, "description before");
    }
}

// The component library as the loader lists it among this process's objects.
std::filesystem::path LoadedComponentFile() {
    std::filesystem::path found;
    // The callback's return value steers the walk: 0 goes on to the next object, and 1 stops at
    // the first match, which has by then been stored through the untyped out pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* out) {
            // The name pointer is checked because constructing a path from null is undefined; an
            // empty name simply fails the comparison below.
            const std::filesystem::path name = object->dlpi_name ? object->dlpi_name : "";
            if (name.filename() != "libZORQLT.so") return 0;
            *static_cast<std::filesystem::path*>(out) = name;
            return 1;
        },
        &found);
    // Stays empty when no loaded object has the wanted file name, which the caller asserts
    // against.
    return found;
}

TEST_F(KernelInformationTest, ServerPathIsTheLoadedLibraryFolder) {
    const std::string path = info->ServerPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.back(), '/');
    const std::filesystem::path folder(path);
    EXPECT_TRUE(folder.is_absolute());
    // A path equal to its canonical form has no symbolic links, dot segments or doubled separators
    // left in it.
    EXPECT_EQ(std::filesystem::canonical(folder), folder);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    const std::filesystem::path library = folder / "libZORQLT.so";
    const std::filesystem::path loaded = LoadedComponentFile();
    ASSERT_FALSE(loaded.empty()) << "libZORQLT.so is not loaded";
    ASSERT_TRUE(std::filesystem::exists(library));
    // Compares file identity and not text, because the loader may list the same library under
    // another spelling or through a link.
    EXPECT_TRUE(std::filesystem::equivalent(library, loaded));
}

struct IconCase {
    const char* name;
    std::function<host::PicturePtr(IKernelInformation&)> get;
    int32_t side;
};

TEST_F(KernelInformationTest, IconsAreNewPicturesOfTheSameImage) {
    const IconCase cases[] = {
        {"device", [](IKernelInformation& i) { return i.DeviceIcon(); }, 48},
        {"manufacturer", [](IKernelInformation& i) { return i.ManufacturerIcon(); }, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::PicturePtr first = c.get(*info);
        const host::PicturePtr second = c.get(*info);
        // Must stop the test here, since everything below dereferences both pictures.
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
        for (const auto& picture : {first, second}) {
            EXPECT_EQ(picture->Width(), c.side);
            EXPECT_EQ(picture->Height(), c.side);
            EXPECT_EQ(picture->BitsPerPixel(), 24);
        }
        std::vector<uint32_t> colours;
        for (int32_t y = 0; y < c.side; ++y) {
            for (int32_t x = 0; x < c.side; ++x) {
                const uint32_t pixel = first->PixelAt(x, y);
                ASSERT_EQ(pixel, second->PixelAt(x, y)) << "at " << x << "," << y;
                // At 24 bits per pixel the value has to fit in the low three bytes.
                ASSERT_LE(pixel, 0xFFFFFFu);
                colours.push_back(pixel);
            }
        }
        // A drawn picture, not a blank: the corner is white and the centre is not.
        EXPECT_EQ(first->PixelAt(0, 0), 0xFFFFFFu);
        // Probes slightly above the centre: (24, 20) in the 48-pixel icon and (16, 12) in the
        // 32-pixel one.
        EXPECT_NE(first->PixelAt(c.side / 2, c.side / 2 - 4), 0xFFFFFFu);
        // Valid coordinates run from 0 to side - 1, so x equal to side is the first one refused on
        // the right; the next line tries the nearest one refused above the picture.
        EXPECT_THROW(first->PixelAt(c.side, 0), host::Error);
        EXPECT_THROW(first->PixelAt(0, -1), host::Error);
    }
}

// ---- decoder -------------------------------------------------------------------

std::vector<unsigned char> DeviceIconFile() {
    // Copies the embedded bytes into a vector, which the tests below can cut and patch freely.
    const auto bytes = zorqlt::resources::DeviceIconBytes();
    return {bytes.begin(), bytes.end()};
}

TEST(IconDecoder, DecodesTheEmbeddedIcons) {
    const auto device = zorqlt::resources::DecodeIcon(zorqlt::resources::DeviceIconBytes(), "test");
    EXPECT_EQ(device.width, 48);
    EXPECT_EQ(device.height, 48);
    EXPECT_EQ(device.bits_per_pixel, 24);
    EXPECT_EQ(device.pixels.size(), 48u * 48u);
    const auto maker = zorqlt::resources::DecodeIcon(zorqlt::resources::ManufacturerIconBytes(), "test");
    EXPECT_EQ(maker.width, 32);
    EXPECT_EQ(maker.height, 32);
    EXPECT_EQ(maker.pixels.size(), 32u * 32u);
}

TEST(IconDecoder, RejectsEveryTruncation) {
    const std::vector<unsigned char> file = DeviceIconFile();
    // Covers lengths from 0 to one byte short of the file, so even a missing last byte must be
    // refused.
    for (std::size_t size = 0; size < file.size(); ++size) {
        // A copy of exactly `size` bytes, so a read past it is caught by sanitizers.
        const std::vector<unsigned char> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(zorqlt::resources::DecodeIcon(part, "test"), host::Error) << "size " << size;
    }
}

// Each row overwrites one header field of a valid 48 by 48 icon. For example, D0 FF FF FF at
// offset 26 reads as -48 in little-endian order, and 97 at offset 30 is odd where the valid
// doubled height is 96.
TEST(IconDecoder, RejectsInconsistentHeaders) {
    const struct {
        const char* what;
        std::size_t offset;
        std::vector<unsigned char> bytes;  // little-endian value written at offset
    } cases[] = {
        {"type is cursor", 2, {2, 0}},
        {"two images", 4, {2, 0}},
        {"entry width differs", 6, {47}},
        {"image size past the end", 14, {0xFF, 0xFF, 0, 0}},
        {"image offset past the end", 18, {0xFF, 0xFF, 0, 0}},
        {"header size too small", 22, {12, 0, 0, 0}},
        {"header size huge", 22, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative width", 26, {0xD0, 0xFF, 0xFF, 0xFF}},
        {"height not doubled", 30, {48, 0, 0, 0}},
        {"odd double height", 30, {97, 0, 0, 0}},
        {"32 bits per pixel", 36, {32, 0}},
        {"compressed", 38, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps the damage to one field, so an earlier row cannot cause
        // the rejection.
        std::vector<unsigned char> file = DeviceIconFile();
        // Overwrites in place without growing the file, so offset plus value length must stay
        // inside the icon.
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_THROW(zorqlt::resources::DecodeIcon(file, "test"), host::Error) << c.what;
    }
}

}  // namespace
