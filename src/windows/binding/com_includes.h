// The Windows and OLE headers the binding needs, then the host type library
// as widl generated it.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <oleauto.h>

#include "ZORHartTypes.h"
