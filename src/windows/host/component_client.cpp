// The component's two factory functions for a host program on Windows: they
// create the classes of the registered ZORQLT.dll by programmatic identifier
// and hand them over through the binding, so the command line drives the
// real COM server.
#include <memory>

#include "ZORHartTypes.h"
#include "binding/errors.h"
#include "binding/objects.h"
#include "host_classes.h"
#include "zorqlt.h"

namespace zorqlt {
namespace {

template <class Contract>
std::shared_ptr<Contract> CreateByProgId(const wchar_t* prog_id) {
    using Interface = typename combind::Com<Contract>::Interface;
    CLSID clsid{};
    SetErrorInfo(0, nullptr);
    combind::Check(CLSIDFromProgID(prog_id, &clsid), nullptr, IID_IUnknown);
    Interface* com = nullptr;
    combind::Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                                    reinterpret_cast<void**>(&com)),
                   nullptr, __uuidof(Interface));
    std::shared_ptr<Contract> object = combind::FromComPtr<Contract>(com);
    com->Release();
    return object;
}

// The component together with the host classes it instantiates; they are
// revoked after the component is released.
struct ComponentWithHostClasses {
    std::unique_ptr<hostcom::HostClasses> classes;
    std::shared_ptr<host::IDDDataModel> component;
};

}  // namespace

std::shared_ptr<host::IKernelInformation> CreateKernelInformation() {
    hostcom::EnterApartment();
    return CreateByProgId<host::IKernelInformation>(L"ZORQLT.KernelInformation");
}

std::shared_ptr<host::IDDDataModel> CreateDDDataModel(host::FactoryPtr factory) {
    auto held = std::make_shared<ComponentWithHostClasses>();
    held->classes = std::make_unique<hostcom::HostClasses>(std::move(factory));
    held->component = CreateByProgId<host::IDDDataModel>(L"ZORQLT.DDDataModel");
    return std::shared_ptr<host::IDDDataModel>(held, held->component.get());
}

}  // namespace zorqlt
