/* Resource numbers of ZORQLT.dll, shared by the resource script and the code. */
#pragma once

#define ZORQLT_MANUFACTURER_ICON 100 /* 32 x 32, 24 bits per pixel */
#define ZORQLT_DEVICE_ICON 101       /* 48 x 48, 24 bits per pixel */
#define ZORQLT_TYPE_LIBRARY 1
