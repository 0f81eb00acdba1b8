// Checks of the component's COM edge: every method of IKernelInformation and
// IDDDataModel called with NULL pointers (interface arguments, by-reference
// arguments, result pointers) or with an object of another interface fails
// with E_POINTER or E_NOINTERFACE and error info, and the process lives on.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding/objects.h"
#include "binding/values.h"
#include "check.h"
#include "com_helpers.h"
#include "hartcomps/model/host_model.h"
#include "wine_test.h"
#include "zorqlt.h"

namespace wintest {
namespace {

// Eight digits with leading zeros, so that E_POINTER reads 0x80004003. Those ten characters and
// the terminator fit into the 16 bytes.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The call failed as expected and told why.
void Expect(IUnknown* object, REFIID iid, const std::string& call, HRESULT hr, HRESULT expected) {
    // Both sides carry the call's text, so a mismatch names the call and shows both codes, such as
    // "DeviceName(NULL) -> 0x00000000" against "DeviceName(NULL) -> 0x80004003".
    CHECK_EQ(call + " -> " + Hex(hr), call + " -> " + Hex(expected));
    // A success code sets no error info, so it is looked for after a failure alone. An empty
    // description appends ": no error info" to the left side, which makes the comparison fail with
    // a readable message.
    if (FAILED(hr)) CHECK_EQ(call + (TakeErrorInfo(object, iid).description.empty() ? ": no error info" : ""), call);
}

// Every way one Compute operation can be given NULL, and the model passed as
// the kernel. A definition that is any object (IDispatch) may be Nothing.
template <class Def, class Result>
void CheckCompute(IDDDataModel* m, const std::string& name,
                  HRESULT (STDMETHODCALLTYPE IDDDataModel::*op)(IKernel*, IComponentModel*, BSTR, Def**, Result*),
                  IKernel* kernel, IComponentModel* model) {
    // One string serves all the calls below. It is an input argument, so this function keeps
    // ownership and frees it after the last call.
    BSTR item = combind::ToBstr("v_pv_unit");
    // &nothing is a valid address that holds NULL, which is a different case from passing nullptr
    // for the address itself. Both are tried below.
    Def* nothing = nullptr;
    Result result{};
    // The string and both result addresses are good here, so the missing kernel and model are the
    // sole reason for E_POINTER.
    Expect(m, IID_IDDDataModel, name + "(NULL, NULL, ...)", (m->*op)(nullptr, nullptr, item, &nothing, &result),
           E_POINTER);
    Expect(m, IID_IDDDataModel, name + "(..., NULL, &result)", (m->*op)(kernel, model, item, nullptr, &result),
           E_POINTER);
    Expect(m, IID_IDDDataModel, name + "(..., &obj, NULL)", (m->*op)(kernel, model, item, &nothing, nullptr),
           E_POINTER);
    // Def is deduced from the signature of op, so the choice falls at compile time: an operation
    // that takes IDispatch** skips this call, one with a typed definition must refuse the NULL
    // object.
    if constexpr (!std::is_same_v<Def, IDispatch>) {
        Expect(m, IID_IDDDataModel, name + "(..., &NULL, &result)", (m->*op)(kernel, model, item, &nothing, &result),
               E_POINTER);
    }
    // The cast changes the pointer's type and not the object, so the component has to find out by
    // asking it for IKernel. QueryInterface can still be called, as every COM interface starts
    // with the slots of IUnknown. The definition is NULL here too, yet E_NOINTERFACE is expected:
    // the kernel has to be examined before a typed definition is.
    Expect(m, IID_IDDDataModel, name + "(model as kernel, ...)",
           (m->*op)(reinterpret_cast<IKernel*>(model), model, item, &nothing, &result), E_NOINTERFACE);
    SysFreeString(item);
}

}  // namespace

// Runs the calls on two components made through COM, first the information object, then the data
// model with kernel, model and list taken from a host model. Finally the information object is
// asked once more. If a component cannot be created, the function returns at once, as the
// remaining calls need it.
void CheckNullArguments() {
    Ptr<IKernelInformation> info;
    if (!CHECK_EQ(CreateByProgId(L"ZORQLT.KernelInformation", info), S_OK)) return;
    // The lambdas below copy this plain pointer. The object stays alive because info holds it
    // until the function returns.
    IKernelInformation* i = info.Get();
    // Each call right before its check: the error info is the last call's.
    const struct {
        const char* call;
        // A function and not a result: stored results would mean that the calls all ran while the
        // table was built, and the error info of the earlier ones would be gone by the time of
        // their checks.
        std::function<HRESULT()> make;
    } answers[] = {
        {"DeviceDescription(NULL)", [i] { return i->DeviceDescription(nullptr); }},
        {"DeviceName(NULL)", [i] { return i->DeviceName(nullptr); }},
        {"ManufacturerName(NULL)", [i] { return i->ManufacturerName(nullptr); }},
        {"GetLocalVersion(NULL)", [i] { return i->GetLocalVersion(nullptr); }},
        {"ServerName(NULL)", [i] { return i->ServerName(nullptr); }},
        {"ServerPath(NULL)", [i] { return i->ServerPath(nullptr); }},
        {"ExternalHelpFile(NULL)", [i] { return i->ExternalHelpFile(nullptr); }},
        {"DeviceIcon(NULL)", [i] { return i->DeviceIcon(nullptr); }},
        {"ManufacturerIcon(NULL)", [i] { return i->ManufacturerIcon(nullptr); }},
        {"StdMenuEntry(1, NULL)", [i] { return i->StdMenuEntry(1, nullptr); }},
        {"ExtMenuEntry(0, NULL)", [i] { return i->ExtMenuEntry(0, nullptr); }},
        {"GetExtMenuDescription(1, NULL, NULL, NULL)",
         [i] { return i->GetExtMenuDescription(1, nullptr, nullptr, nullptr); }},
    };
    // row.make() is evaluated before the body of Expect starts, so the error info read there
    // belongs to this row.
    for (const auto& row : answers) Expect(i, IID_IKernelInformation, row.call, row.make(), E_POINTER);

    Ptr<IDDDataModel> component;
    if (!CHECK_EQ(CreateByProgId(L"ZORQLT.DDDataModel", component), S_OK)) return;
    IDDDataModel* m = component.Get();
    // Declared ahead of the pointers taken from it, so it is destroyed after they are released.
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.DeclareAll();
    Ptr<IKernel> kernel;
    *kernel.Out() = combind::ToComPtr<host::Kernel>(host.kernel);
    Ptr<IComponentModel> model;
    *model.Out() = combind::ToComPtr<host::ComponentModel>(host.model);
    Ptr<IItemIdList> list;
    *list.Out() = combind::ToComPtr<host::ItemIdList>(host.command_list);

    using Init = HRESULT (STDMETHODCALLTYPE IDDDataModel::*)(IComponentModel*, IItemIdList*, IItemIdList*);
    // The Init operations share one signature, so a plain table of member pointers can hold them.
    const struct {
        const char* name;
        Init init;
    } inits[] = {{"InitVariables", &IDDDataModel::InitVariables},   {"InitCommands", &IDDDataModel::InitCommands},
                 {"InitMenus", &IDDDataModel::InitMenus},           {"InitEditDisplays", &IDDDataModel::InitEditDisplays},
                 {"InitMethods", &IDDDataModel::InitMethods},       {"InitRelations", &IDDDataModel::InitRelations},
                 {"InitArrays", &IDDDataModel::InitArrays},         {"InitCollections", &IDDDataModel::InitCollections}};
    for (const auto& row : inits) {
        const std::string name = row.name;
        Expect(m, IID_IDDDataModel, name + "(NULL, NULL, NULL)", (m->*row.init)(nullptr, nullptr, nullptr), E_POINTER);
        // A real model and a real second list leave the missing first list as the one fault.
        Expect(m, IID_IDDDataModel, name + "(model, NULL, list)", (m->*row.init)(model.Get(), nullptr, list.Get()),
               E_POINTER);
        // Here both lists are real, so the failure can come from the first argument alone: a live
        // object that does not offer IComponentModel.
        Expect(m, IID_IDDDataModel, name + "(list as model, ...)",
               (m->*row.init)(reinterpret_cast<IComponentModel*>(list.Get()), list.Get(), list.Get()), E_NOINTERFACE);
    }

    IKernel* k = kernel.Get();
    IComponentModel* cm = model.Get();
    // The operations differ in their Def and Result types, so their member pointers have different
    // types and no array could hold them. The tuple keeps each type, from which CheckCompute
    // deduces its template arguments.
    const auto computes = std::make_tuple(
        std::pair{"ComputeVarAttrs", &IDDDataModel::ComputeVarAttrs},
        std::pair{"ComputeVarType", &IDDDataModel::ComputeVarType},
        std::pair{"ComputeVarValidity", &IDDDataModel::ComputeVarValidity},
        std::pair{"ComputeCmdAttrs", &IDDDataModel::ComputeCmdAttrs},
        std::pair{"ComputeMenuAttrs", &IDDDataModel::ComputeMenuAttrs},
        std::pair{"ComputeEditDisplayAttrs", &IDDDataModel::ComputeEditDisplayAttrs},
        std::pair{"ComputeMethodAttrs", &IDDDataModel::ComputeMethodAttrs},
        std::pair{"ComputeMethodValidity", &IDDDataModel::ComputeMethodValidity},
        std::pair{"ComputeRefreshSpecifier", &IDDDataModel::ComputeRefreshSpecifier},
        std::pair{"ComputeUnitSpecifier", &IDDDataModel::ComputeUnitSpecifier},
        std::pair{"ComputeWriteAsOneSpecifier", &IDDDataModel::ComputeWriteAsOneSpecifier},
        std::pair{"ComputeArrayAttrs", &IDDDataModel::ComputeArrayAttrs},
        std::pair{"ComputeCollectionAttrs", &IDDDataModel::ComputeCollectionAttrs});
    // The fold over the comma operator runs CheckCompute for one pair after the other, in the
    // order of the tuple.
    std::apply([&](const auto&... op) { (CheckCompute(m, op.first, op.second, k, cm), ...); }, computes);

    // The method call has the same kinds of NULL as the Compute operations but a different
    // signature, so its checks are written out.
    BSTR method = combind::ToBstr("m_set_default");
    IDispatch* obj = nullptr;
    VARIANT_BOOL in_abort = VARIANT_FALSE;
    Expect(m, IID_IDDDataModel, "ExecuteMethodBody(NULL, NULL, ...)",
           m->ExecuteMethodBody(nullptr, nullptr, method, &obj, &in_abort), E_POINTER);
    Expect(m, IID_IDDDataModel, "ExecuteMethodBody(..., NULL, &in_abort)",
           m->ExecuteMethodBody(k, cm, method, nullptr, &in_abort), E_POINTER);
    Expect(m, IID_IDDDataModel, "ExecuteMethodBody(..., &obj, NULL)", m->ExecuteMethodBody(k, cm, method, &obj, nullptr),
           E_POINTER);
    SysFreeString(method);
    Expect(m, IID_IDDDataModel, "GetCompilerAttrs(NULL)", m->GetCompilerAttrs(nullptr), E_POINTER);

    // Still alive and serving.
    BSTR name = nullptr;
    // This is the object that took the NULL calls at the start, so a good answer shows that
    // neither those nor the calls on the data model harmed it.
    CHECK_EQ(i->DeviceName(&name), S_OK);
    CHECK_EQ(Take(name), "Quelta Duzo. I / Rondel / V2.10");
}

}  // namespace wintest
