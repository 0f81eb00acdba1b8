// Contract objects across COM. A contract object handed to COM gets a COM
// wrapper (or gives back the COM object it wraps); a COM object handed to the
// contract gets a contract wrapper (or gives back the contract object it
// wraps, when that object lives in this module). So an object that goes out
// and comes back is the same object again.
#pragma once

#include <memory>

#include "binding/interfaces.h"

namespace combind {

// COM pointers here are owned: results come AddRef'd, NULL is Nothing.
template <class Contract>
typename Com<Contract>::Interface* ToComPtr(const std::shared_ptr<Contract>& object);
template <class Contract>
std::shared_ptr<Contract> FromComPtr(typename Com<Contract>::Interface* com);

// Any object: handed over as the first interface of the list it implements,
// taken as the first interface of the list it answers.
IDispatch* ObjectToCom(const host::ObjectPtr& object);
host::ObjectPtr ObjectFromCom(IUnknown* com);

// Pictures are the system's own picture objects (IPicture).
IPictureDisp* PictureToCom(const host::PicturePtr& picture);
host::PicturePtr PictureFromCom(IPictureDisp* com);

// Module bookkeeping for DllCanUnloadNow: COM objects of this module alive,
// and IClassFactory::LockServer locks.
void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
void LockModule(bool lock) noexcept;
bool ModuleInUse() noexcept;

}  // namespace combind
