// The one include for Win32/WinMM calls. On Windows it is the system's own
// headers; elsewhere our declarations of the same subset, served by platform/.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#else
#include "platform/api/posix/win_types.h"
#include "platform/api/posix/win_kernel.h"
#include "platform/api/posix/win_mm.h"
#include "platform/api/posix/win_resource.h"
#endif
