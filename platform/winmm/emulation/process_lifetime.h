// An object that lives as long as the process. Built into a DLL (the stand-in
// winmm.dll) it is never destroyed: at unload the loader lock is held and the other
// threads are gone, so nothing may join a thread or wait there.
#pragma once

namespace dravo::winmm {

template <class T>
T& ProcessLifetime()
{
#ifdef _WIN32
    static T* const object = new T();
    return *object;
#else
    static T object;
    return object;
#endif
}

} // namespace dravo::winmm
