#include "classes.h"

#include "ZORQLT_h.h"
#include "binding/class_factory.h"
#include "binding/wrappers.h"
#include "com_factory.h"
#include "zorqlt.h"

namespace zorqlt::windows {
namespace {

// Each class serves its host interface with the portable component and
// answers its (empty) default interface of the type library as well.
using KernelInformationObject = combind::ToCom<host::IKernelInformation, _KernelInformation>;
using DDDataModelObject = combind::ToCom<host::IDDDataModel, _DDDataModel>;

const ComponentClass kClasses[kClassCount] = {
    {CLSID_KernelInformation, L"KernelInformation", L"ZORQLT.KernelInformation"},
    {CLSID_DDDataModel, L"DDDataModel", L"ZORQLT.DDDataModel"},
};

}  // namespace

const ComponentClass* ComponentClasses() { return kClasses; }

IClassFactory* NewClassObject(REFCLSID clsid) {
    if (clsid == CLSID_KernelInformation) {
        return new combind::ClassFactory([]() -> IUnknown* {
            return static_cast<IKernelInformation*>(new KernelInformationObject(CreateKernelInformation()));
        });
    }
    if (clsid == CLSID_DDDataModel) {
        return new combind::ClassFactory([]() -> IUnknown* {
            return static_cast<IDDDataModel*>(
                new DDDataModelObject(CreateDDDataModel(std::make_shared<ComInstantiationFactory>())));
        });
    }
    return nullptr;
}

}  // namespace zorqlt::windows
