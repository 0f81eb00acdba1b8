// Checks of ZORQLT.dll driven by a host: our host library's objects reached
// through COM, errors arriving as HRESULT with error info, unloading, and late
// binding through the host type library.
#include <algorithm>
#include <sstream>
#include <string>

#include "../support/locals_writer.h"
#include "hartcomps/runtime/answer_script.h"
#include "binding/objects.h"
#include "binding/wrappers.h"
#include "check.h"
#include "com_helpers.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/runtime/method_runtime.h"
#include "wine_test.h"
#include "zorqlt.h"

namespace wintest {
namespace {

// The COM object behind the host's component.
void RawComponent(hartcomps::HostModel& host, Ptr<IDDDataModel>& out) {
    auto* backed = dynamic_cast<combind::ComBacked*>(host.component.get());
    if (CHECK(backed)) backed->ComObject()->QueryInterface(IID_IDDDataModel, out.OutVoid());
}

// A component model whose method context is Nothing; the rest is the host's.
class ModelWithoutContext final : public host::ComponentModel {
public:
    explicit ModelWithoutContext(host::ComponentModelPtr model) : model_(std::move(model)) {}
    host::ItemCollectionPtr Items() override { return model_->Items(); }
    host::DiagnosticLogPtr DiagnosticLog() override { return model_->DiagnosticLog(); }
    host::ObjectPtr GetMethodContext(host::ObjectPtr, const std::string&) override { return nullptr; }

private:
    host::ComponentModelPtr model_;
};

// m_remote_calibration run through COM by a host that writes its locals as
// `write` says; the device answers reads of the operating state with `states`
// in turn, then stays. Returns the trace lines that contain `fragment`.
std::vector<std::string> CalibrationLines(const std::string& answers, std::initializer_list<int16_t> states,
                                          testing_support::LocalsWrite write, const std::string& fragment) {
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.DeclareAll();
    std::ostringstream shown;
    hartcomps::AnswerScript user(answers, shown);
    hartcomps::ScriptedDevice device(host);
    for (const int16_t state : states) device.Queue({144, {}, {{"v_state_operation_mode", host::Variant::Integer(state)}}});
    hartcomps::MethodRuntime runtime(host, user, device);
    host.model->method_contexts = runtime.Contexts();
    host::ObjectPtr obj = host.factory->MakeMethodDef();
    bool in_abort = false;
    const auto model = std::make_shared<testing_support::LocalsWritingModel>(host.model, std::move(write));
    host.session->BeginEntry(true);
    host.component->ExecuteMethodBody(host.kernel, model, "m_remote_calibration", obj, in_abort);
    std::vector<std::string> lines;
    for (const auto& line : host.session->Lines()) {
        if (line.find(fragment) != std::string::npos) lines.push_back(line);
    }
    host.session->EndEntry();
    host.model->method_contexts = nullptr;
    return lines;
}

using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

CanUnloadNow UnloadQuery() {
    HMODULE dll = GetModuleHandleW(L"ZORQLT.dll");
    return dll ? reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")))
               : nullptr;
}

}  // namespace

void CheckDataModel() {
    Ptr<IDDDataModel> model;
    if (!CHECK_EQ(CreateByProgId(L"ZORQLT.DDDataModel", model), S_OK)) return;
    const struct {
        const IID& iid;
        bool answered;
    } interfaces[] = {{IID__DDDataModel, true},
                      {IID_IDispatch, true},
                      {IID_ISupportErrorInfo, true},
                      {IID_IKernelInformation, false}};
    for (const auto& row : interfaces) {
        Ptr<IUnknown> answer;
        CHECK_EQ(SUCCEEDED(model->QueryInterface(row.iid, answer.OutVoid())), row.answered);
    }

    // A new, empty collection on every call.
    Ptr<IAutomationCollection> first;
    Ptr<IAutomationCollection> second;
    CHECK_EQ(model->GetCompilerAttrs(first.Out()), S_OK);
    CHECK_EQ(model->GetCompilerAttrs(second.Out()), S_OK);
    if (CHECK(first && second)) {
        CHECK(first.Get() != second.Get());
        for (IAutomationCollection* attributes : {first.Get(), second.Get()}) {
            LONG count = -1;
            CHECK_EQ(attributes->Count(&count), S_OK);
            CHECK_EQ(count, 0);
        }
    }

    // Our host declares the whole description through COM: every item, the
    // command list and the relation list.
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.DeclareAll();
    CHECK_EQ(host.model->items->InOrder().size(), size_t{121 + 26 + 21 + 24 + 15 + 14 + 3 + 3});
    CHECK_EQ(host.command_list->Count(), 26);
    CHECK_EQ(host.relation_list->Count(), 15 + 14);
    const struct {
        const char* name;
        int32_t kind;
    } items[] = {{"v_pv_unit", host::KIND_VARIABLE},      {"read_unit_parameter", host::KIND_COMMAND},
                 {"root_menu", host::KIND_MENU},          {"m_remote_calibration", host::KIND_METHOD},
                 {"variable_array_val", host::KIND_ARRAY}, {"DTMData", host::KIND_COLLECTION}};
    for (const auto& row : items) CHECK(host.Find(row.name, row.kind) != nullptr);
}

void CheckErrors() {
    // A failure of the n-th host call ends the operation; the host's own
    // error arrives as its HRESULT with its source and description.
    for (int64_t n : {1, 2, 3, 10, 100}) {
        hartcomps::HostModel host(zorqlt::CreateDDDataModel);
        Ptr<IDDDataModel> component;
        RawComponent(host, component);
        if (!component) return;
        Ptr<IComponentModel> model;
        *model.Out() = combind::ToComPtr<host::ComponentModel>(host.model);
        Ptr<IItemIdList> commands;
        *commands.Out() = combind::ToComPtr<host::ItemIdList>(host.command_list);
        Ptr<IItemIdList> relations;
        *relations.Out() = combind::ToComPtr<host::ItemIdList>(host.relation_list);
        host.session->BeginEntry(false);
        host.session->SetFailAt(n);
        const HRESULT hr = component->InitVariables(model.Get(), commands.Get(), relations.Get());
        host.session->EndEntry();
        CHECK_EQ(hr, E_FAIL);
        const ErrorReport report = TakeErrorInfo(component.Get(), IID_IDDDataModel);
        CHECK_EQ(report.source.rfind("ZORHartComps.", 0), size_t{0});
        CHECK_EQ(report.description, "host call " + std::to_string(n) + " failed (fault injection)");
    }

    // An error the component raises itself: a method context that is Nothing.
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    Ptr<IDDDataModel> component;
    RawComponent(host, component);
    if (!component) return;
    host.DeclareAll();
    Ptr<IKernel> kernel;
    *kernel.Out() = combind::ToComPtr<host::Kernel>(host.kernel);
    Ptr<IComponentModel> without_context;
    *without_context.Out() = combind::ToComPtr<host::ComponentModel>(std::make_shared<ModelWithoutContext>(host.model));
    IDispatch* obj = nullptr;
    VARIANT_BOOL in_abort = VARIANT_FALSE;
    BSTR method = combind::ToBstr("m_set_default");
    const HRESULT hr = component->ExecuteMethodBody(kernel.Get(), without_context.Get(), method, &obj, &in_abort);
    SysFreeString(method);
    CHECK_EQ(hr, E_NOINTERFACE);
    const ErrorReport report = TakeErrorInfo(component.Get(), IID_IDDDataModel);
    CHECK_EQ(report.source, "ZOR_GEN_2.m_set_default");
    CHECK_EQ(report.description, "the method context does not answer MethodContext and MethodContextAux");
}

void CheckLocalsByReference() {
    // The prompts' locals arrive as VT_BYREF variants: what the host stores
    // through them during a prompt is what the method goes on with.
    const std::string wait = "Please wait...|de|Bitte warten...";
    const auto at = [](const std::string& prompt, const std::string& local, host::Variant value) {
        return [prompt, local, value](host::AutomationCollection& locals, const std::string& shown) {
            if (shown == prompt) locals.ItemByKey(local).Assign(value);
        };
    };
    // A device that does not move: one wait instead of five once the poll count is 0.
    CHECK_EQ(CalibrationLines("ok,ok,ok,ok,ok,ok", {0}, at(wait, "index", host::Variant::Long(0)), ".Delay(").size(),
             size_t{1});
    // The calibration state expected when the device moves on: 2 where the step chose 3, so the move aborts.
    CHECK(CalibrationLines("ok,cancel", {0, 0, 1}, at(wait, "kalibrierzustand", host::Variant::Byte(2)),
                           "\"Calibration|de|Kalibration\"")
              .empty());
    CHECK_EQ(CalibrationLines("ok,cancel", {0, 0, 1}, [](host::AutomationCollection&, const std::string&) {},
                              "\"Calibration|de|Kalibration\"")
                 .size(),
             size_t{1});
    // The ids rewritten during the entry of the calibration solution reach the next prompt.
    const auto shown = CalibrationLines("12.88,1,cancel", {4}, at("%[L]{0}", "ids", host::Variant::LongArray({7, 8, 9})),
                                        "Calibration running MV");
    if (CHECK_EQ(shown.size(), size_t{1})) CHECK(shown[0].find("I4[]:{7,8,9}") != std::string::npos);
}

void CheckUnload() {
    Ptr<IKernelInformation> info;
    if (!CHECK_EQ(CreateByProgId(L"ZORQLT.KernelInformation", info), S_OK)) return;
    const CanUnloadNow can_unload_now = UnloadQuery();
    if (!CHECK(can_unload_now)) return;
    CHECK_EQ(can_unload_now(), S_FALSE);
    info.Reset();
    CHECK_EQ(can_unload_now(), S_OK);

    // An object the component handed out keeps it loaded after the component is gone.
    Ptr<IDDDataModel> model;
    Ptr<IAutomationCollection> attributes;
    CHECK_EQ(CreateByProgId(L"ZORQLT.DDDataModel", model), S_OK);
    if (model) model->GetCompilerAttrs(attributes.Out());
    model.Reset();
    CHECK_EQ(can_unload_now(), S_FALSE);
    attributes.Reset();
    CHECK_EQ(can_unload_now(), S_OK);

    // So does a lock on the class object.
    Ptr<IClassFactory> factory;
    CHECK_EQ(CoGetClassObject(CLSID_DDDataModel, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.OutVoid()),
             S_OK);
    if (!factory) return;
    factory->LockServer(TRUE);
    factory.Reset();
    CHECK_EQ(can_unload_now(), S_FALSE);
    CoGetClassObject(CLSID_DDDataModel, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.OutVoid());
    factory->LockServer(FALSE);
    factory.Reset();
    CHECK_EQ(can_unload_now(), S_OK);
}

void RegisterHostTypes(const std::wstring& type_library) {
    Ptr<ITypeLib> library;
    if (!CHECK_EQ(LoadTypeLibEx(type_library.c_str(), REGKIND_NONE, library.Out()), S_OK)) return;
    CHECK_EQ(RegisterTypeLib(library.Get(), const_cast<LPOLESTR>(type_library.c_str()), nullptr), S_OK);
}

void CheckLateBinding() {
    Ptr<IDispatch> info;
    if (!CHECK_EQ(CreateByProgId(L"ZORQLT.KernelInformation", info), S_OK)) return;
    UINT count = 0;
    CHECK_EQ(info->GetTypeInfoCount(&count), S_OK);
    CHECK_EQ(count, 1u);

    // Calls by name, as a script makes them.
    const struct {
        const wchar_t* member;
        bool with_argument;
        LONG argument;
        const char* expected;
    } calls[] = {{L"DeviceName", false, 0, "Quelta Duzo. I / Rondel / V2.10"},
                 {L"StdMenuEntry", true, 3, "mn_matrix_parameters_lf"}};
    for (const auto& row : calls) {
        LPOLESTR name = const_cast<LPOLESTR>(row.member);
        DISPID id = DISPID_UNKNOWN;
        if (!CHECK_EQ(info->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK)) continue;
        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_I4;
        V_I4(&argument) = row.argument;
        DISPPARAMS parameters{&argument, nullptr, row.with_argument ? 1u : 0u, 0};
        VARIANT result;
        VariantInit(&result);
        CHECK_EQ(info->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr),
                 S_OK);
        CHECK_EQ(V_VT(&result), VT_BSTR);
        if (V_VT(&result) == VT_BSTR) CHECK_EQ(combind::FromBstr(V_BSTR(&result)), row.expected);
        VariantClear(&result);
    }
}

}  // namespace wintest
