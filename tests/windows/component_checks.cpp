// Checks of ZORQLT.dll as a registered COM server: its registry entries, its
// identity answers, its resources and its type library.
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "com_helpers.h"
#include "binding/picture.h"
#include "resources/icons.h"
#include "resources/version_info.h"
#include "wine_test.h"

namespace wintest {
namespace {

struct ComponentClassRow {
    const CLSID& clsid;
    const char* name;
    const wchar_t* prog_id;
};
const ComponentClassRow kClasses[] = {
    {CLSID_KernelInformation, "KernelInformation", L"ZORQLT.KernelInformation"},
    {CLSID_DDDataModel, "DDDataModel", L"ZORQLT.DDDataModel"},
};

std::string RegText(const std::wstring& key, const wchar_t* name = nullptr) {
    const auto value = ClassesValue(key, name);
    return value ? Utf8(*value) : "<missing>";
}

std::wstring ClassKey(const ComponentClassRow& c) { return L"CLSID\\" + GuidText(c.clsid); }
std::wstring TypeLibraryKey() { return L"TypeLib\\" + GuidText(LIBID_ZORQLT); }
std::wstring InterfaceKey(REFIID iid) { return L"Interface\\" + GuidText(iid); }

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// The image of a .ico file and of a picture, pixel by pixel.
void CheckSameImage(combind::SystemPicture& picture, std::span<const unsigned char> ico, int32_t side) {
    const zorqlt::resources::IconImage expected = zorqlt::resources::DecodeIcon(ico, "test");
    CHECK_EQ(picture.Width(), side);
    CHECK_EQ(picture.Height(), side);
    CHECK_EQ(expected.width, side);
    int differing = 0;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            if (picture.PixelAt(x, y) != expected.pixels[static_cast<size_t>(y * side + x)]) ++differing;
        }
    }
    CHECK_EQ(differing, 0);
}

// An icon group of the DLL as stored: its directory and its one image.
#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colour_count;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    WORD id;
};
struct GroupIconDirectory {
    WORD reserved;
    WORD type;
    WORD count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

// RT_GROUP_ICON and RT_ICON as wide resource types.
const LPCWSTR kGroupIcon = MAKEINTRESOURCEW(14);
const LPCWSTR kIcon = MAKEINTRESOURCEW(3);

template <class T>
const T* ResourceData(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return nullptr;
    return static_cast<const T*>(LockResource(LoadResource(module, found)));
}

// The host registered its type library; the component's registration neither
// takes over nor removes the host's interfaces.
void CheckHostInterfacesKept() {
    for (const IID& iid : {IID_IKernelInformation, IID_IDDDataModel}) {
        CHECK_EQ(RegText(InterfaceKey(iid) + L"\\TypeLib"), Utf8(GuidText(LIBID_ZORHartTypes)));
    }
}

}  // namespace

void CheckRegistered(const std::wstring& dll_path) {
    for (const ComponentClassRow& c : kClasses) {
        CLSID found{};
        CHECK(SUCCEEDED(CLSIDFromProgID(c.prog_id, &found)) && found == c.clsid);
        const std::wstring key = ClassKey(c);
        CHECK_EQ(RegText(key), c.name);
        CHECK_EQ(RegText(key + L"\\InprocServer32"), Utf8(dll_path));
        CHECK_EQ(RegText(key + L"\\InprocServer32", L"ThreadingModel"), "Apartment");
        CHECK_EQ(RegText(key + L"\\ProgID"), Utf8(c.prog_id));
        CHECK_EQ(RegText(key + L"\\TypeLib"), Utf8(GuidText(LIBID_ZORQLT)));
        CHECK_EQ(RegText(std::wstring(c.prog_id) + L"\\CLSID"), Utf8(GuidText(c.clsid)));
    }
    CHECK_EQ(RegText(TypeLibraryKey() + L"\\1.0\\0\\win64"), Utf8(dll_path));
    CHECK(ClassesKeyExists(InterfaceKey(IID__KernelInformation)));
    CHECK(ClassesKeyExists(InterfaceKey(IID__DDDataModel)));
    CheckHostInterfacesKept();
    Ptr<ITypeLib> library;
    CHECK_EQ(LoadRegTypeLib(LIBID_ZORQLT, 1, 0, LOCALE_NEUTRAL, library.Out()), S_OK);
}

void CheckUnregistered() {
    for (const ComponentClassRow& c : kClasses) {
        CLSID found{};
        CHECK(FAILED(CLSIDFromProgID(c.prog_id, &found)));
        CHECK(!ClassesKeyExists(ClassKey(c)));
        CHECK(!ClassesKeyExists(c.prog_id));
    }
    CHECK(!ClassesKeyExists(TypeLibraryKey()));
    CHECK(!ClassesKeyExists(InterfaceKey(IID__KernelInformation)));
    CHECK(!ClassesKeyExists(InterfaceKey(IID__DDDataModel)));
    CheckHostInterfacesKept();
}

void CheckKernelInformation(const std::wstring& dll_path) {
    Ptr<IKernelInformation> info;
    if (!CHECK_EQ(CreateByProgId(L"ZORQLT.KernelInformation", info), S_OK)) return;

    const struct {
        const IID& iid;
        bool answered;
    } interfaces[] = {{IID__KernelInformation, true}, {IID_IDispatch, true},   {IID_ISupportErrorInfo, true},
                      {IID_IDDDataModel, false},      {IID__DDDataModel, false}};
    for (const auto& row : interfaces) {
        Ptr<IUnknown> answer;
        CHECK_EQ(SUCCEEDED(info->QueryInterface(row.iid, answer.OutVoid())), row.answered);
    }

    using Answer = HRESULT (STDMETHODCALLTYPE IKernelInformation::*)(BSTR*);
    const struct {
        const char* member;
        Answer answer;
        std::string expected;
    } answers[] = {
        {"DeviceDescription", &IKernelInformation::DeviceDescription,
         "Electrochemical Analyser (Conductivity - inductive)"},
        {"DeviceName", &IKernelInformation::DeviceName, "Quelta Duzo. I / Rondel / V2.10"},
        {"ManufacturerName", &IKernelInformation::ManufacturerName, "Orvane"},
        {"GetLocalVersion", &IKernelInformation::GetLocalVersion, " 1.4.188.39"},
        {"ServerName", &IKernelInformation::ServerName, "ZORQLT.dll"},
        {"ServerPath", &IKernelInformation::ServerPath, Utf8(FolderOf(dll_path))},
        {"ExternalHelpFile", &IKernelInformation::ExternalHelpFile, ""},
    };
    for (const auto& row : answers) {
        BSTR text = nullptr;
        CHECK_EQ((info.Get()->*row.answer)(&text), S_OK);
        CHECK_EQ(row.member + (": " + Take(text)), row.member + (": " + row.expected));
    }

    const struct {
        LONG id;
        const char* menu;
    } std_menus[] = {{INT_MIN, ""},
                     {-1, ""},
                     {0, ""},
                     {1, "UPLOAD_MENU_DTM"},
                     {2, "UPLOAD_MENU_DTM"},
                     {3, "mn_matrix_parameters_lf"},
                     {4, "__ZOR__process_variables"},
                     {5, "__ZOR__process_variables"},
                     {6, "__ZOR__status_display"},
                     {7, ""},
                     {11, ""},
                     {12, "__ZOR__connection_menu"},
                     {13, ""},
                     {INT_MAX, ""}};
    for (const auto& row : std_menus) {
        BSTR text = nullptr;
        CHECK_EQ(info->StdMenuEntry(row.id, &text), S_OK);
        CHECK_EQ(std::to_string(row.id) + " -> " + Take(text), std::to_string(row.id) + " -> " + row.menu);
    }
    for (LONG index : {-1, 0, 1, 100}) {
        BSTR text = nullptr;
        CHECK_EQ(info->ExtMenuEntry(index, &text), S_OK);
        CHECK_EQ(Take(text), "");
    }

    // The by-reference arguments come back as they went in.
    LONG application = 7;
    BSTR name = combind::ToBstr("name");
    BSTR description = combind::ToBstr("description");
    CHECK_EQ(info->GetExtMenuDescription(1, &application, &name, &description), S_OK);
    CHECK_EQ(application, 7);
    CHECK_EQ(Take(name), "name");
    CHECK_EQ(Take(description), "description");

    // Each call makes a new picture of the icon group.
    const struct {
        HRESULT (STDMETHODCALLTYPE IKernelInformation::*icon)(IPictureDisp**);
        std::span<const unsigned char> ico;
        int32_t side;
    } icons[] = {{&IKernelInformation::DeviceIcon, zorqlt::resources::DeviceIconBytes(), 48},
                 {&IKernelInformation::ManufacturerIcon, zorqlt::resources::ManufacturerIconBytes(), 32}};
    for (const auto& row : icons) {
        Ptr<IPictureDisp> first;
        Ptr<IPictureDisp> second;
        CHECK_EQ((info.Get()->*row.icon)(first.Out()), S_OK);
        CHECK_EQ((info.Get()->*row.icon)(second.Out()), S_OK);
        if (!CHECK(first && second)) continue;
        Ptr<IUnknown> first_identity;
        Ptr<IUnknown> second_identity;
        first->QueryInterface(IID_IUnknown, first_identity.OutVoid());
        second->QueryInterface(IID_IUnknown, second_identity.OutVoid());
        CHECK(first_identity.Get() != second_identity.Get());
        for (IPictureDisp* picture : {first.Get(), second.Get()}) {
            auto system = std::static_pointer_cast<combind::SystemPicture>(combind::PictureFromCom(picture));
            CheckSameImage(*system, row.ico, row.side);
        }
    }
}

void CheckResources(const std::wstring& dll_path) {
    namespace res = zorqlt::resources;
    DWORD ignored = 0;
    std::vector<BYTE> data(GetFileVersionInfoSizeW(dll_path.c_str(), &ignored));
    if (!CHECK(!data.empty() && GetFileVersionInfoW(dll_path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (CHECK(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)) {
        CHECK_EQ(fixed->dwSignature, 0xFEEF04BDu);
        CHECK_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(res::kFileVersion.minor, res::kFileVersion.major)));
        CHECK_EQ(fixed->dwFileVersionLS,
                 static_cast<DWORD>(MAKELONG(res::kFileVersion.revision, res::kFileVersion.build)));
        CHECK_EQ(fixed->dwProductVersionMS,
                 static_cast<DWORD>(MAKELONG(res::kProductVersion.minor, res::kProductVersion.major)));
        CHECK_EQ(fixed->dwProductVersionLS,
                 static_cast<DWORD>(MAKELONG(res::kProductVersion.revision, res::kProductVersion.build)));
        CHECK_EQ(fixed->dwFileVersionMS, 0x00010004u);  // 1.4.188.39
        CHECK_EQ(fixed->dwFileVersionLS, 0x00BC0027u);
        CHECK_EQ(fixed->dwProductVersionLS, 0x000000BCu);  // 1.4.0.188
        CHECK_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
        CHECK_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    }
    WORD* translation = nullptr;
    if (CHECK(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length) &&
              length == 4)) {
        CHECK_EQ(translation[0], 0x0409);
        CHECK_EQ(translation[1], 0x04B0);
    }
    for (const auto& row : res::kVersionStrings) {
        const std::wstring key = L"\\StringFileInfo\\040904B0\\" + combind::Widen(std::string(row.key));
        wchar_t* text = nullptr;
        const bool present = VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length);
        CHECK_EQ(std::string(row.key) + (present ? " present" : " missing"), std::string(row.key) + " present");
        if (present) CHECK_EQ(std::string(row.key) + " = " + Utf8(text), std::string(row.key) + " = " + std::string(row.value));
    }

    HMODULE module = LoadLibraryExW(dll_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!CHECK(module)) return;
    for (const auto& row : res::kStringTable) {
        wchar_t text[256] = {};
        LoadStringW(module, row.id, text, 256);
        CHECK_EQ(Utf8(text), std::string(row.text));
    }
    const struct {
        WORD group;
        BYTE side;
    } groups[] = {{100, 32}, {101, 48}};
    for (const auto& row : groups) {
        const auto* directory = ResourceData<GroupIconDirectory>(module, MAKEINTRESOURCEW(row.group), kGroupIcon);
        if (!CHECK(directory)) continue;
        CHECK_EQ(directory->type, 1);
        if (!CHECK_EQ(directory->count, 1)) continue;
        const GroupIconEntry& entry = directory->entries[0];
        CHECK_EQ(int{entry.width}, int{row.side});
        CHECK_EQ(int{entry.height}, int{row.side});
        CHECK_EQ(entry.bit_count, 24);
        const auto* image = ResourceData<BITMAPINFOHEADER>(module, MAKEINTRESOURCEW(entry.id), kIcon);
        if (CHECK(image)) {
            CHECK_EQ(image->biBitCount, 24);
            CHECK_EQ(image->biWidth, LONG{row.side});
        }
    }
    CHECK(FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB") != nullptr);
    FreeLibrary(module);

    // The type library resource: ZORQLT 1.0, locale neutral, two classes with
    // their dual default interfaces; the host's interfaces stay the host's.
    Ptr<ITypeLib> library;
    if (!CHECK_EQ(LoadTypeLibEx(dll_path.c_str(), REGKIND_NONE, library.Out()), S_OK)) return;
    TLIBATTR* attributes = nullptr;
    library->GetLibAttr(&attributes);
    CHECK(attributes->guid == LIBID_ZORQLT);
    CHECK_EQ(attributes->wMajorVerNum, 1);
    CHECK_EQ(attributes->wMinorVerNum, 0);
    CHECK_EQ(attributes->lcid, LCID{0});
    library->ReleaseTLibAttr(attributes);
    BSTR name = nullptr;
    library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
    CHECK_EQ(Take(name), "ZORQLT");
    for (const IID& host_interface : {IID_IKernelInformation, IID_IDDDataModel}) {
        Ptr<ITypeInfo> info;
        CHECK(FAILED(library->GetTypeInfoOfGuid(host_interface, info.Out())));
    }

    const struct {
        const CLSID& clsid;
        const IID& default_interface;
        const char* name;
        const char* default_name;
    } classes[] = {{CLSID_KernelInformation, IID__KernelInformation, "KernelInformation", "_KernelInformation"},
                   {CLSID_DDDataModel, IID__DDDataModel, "DDDataModel", "_DDDataModel"}};
    for (const auto& row : classes) {
        Ptr<ITypeInfo> coclass;
        if (!CHECK_EQ(library->GetTypeInfoOfGuid(row.clsid, coclass.Out()), S_OK)) continue;
        coclass->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        CHECK_EQ(Take(name), row.name);
        TYPEATTR* type = nullptr;
        coclass->GetTypeAttr(&type);
        CHECK_EQ(type->typekind, TKIND_COCLASS);
        CHECK_EQ(type->cImplTypes, 1);
        CHECK(type->wTypeFlags & TYPEFLAG_FCANCREATE);
        coclass->ReleaseTypeAttr(type);
        INT flags = 0;
        coclass->GetImplTypeFlags(0, &flags);
        CHECK(flags & IMPLTYPEFLAG_FDEFAULT);

        Ptr<ITypeInfo> default_interface;
        if (CHECK_EQ(library->GetTypeInfoOfGuid(row.default_interface, default_interface.Out()), S_OK)) {
            default_interface->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
            CHECK_EQ(Take(name), row.default_name);
            default_interface->GetTypeAttr(&type);
            CHECK(type->wTypeFlags & TYPEFLAG_FDUAL);
            CHECK_EQ(type->cFuncs, 7);  // IUnknown and IDispatch: no members of its own
            default_interface->ReleaseTypeAttr(type);
        }
    }
}

}  // namespace wintest
