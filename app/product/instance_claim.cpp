#include "app/product/instance_claim.h"

#include "app/product/product_names.h"

#include <string>

namespace dravo {

HANDLE ClaimInstance(int instance)
{
    const std::string name = InstanceTitle(instance);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    if (mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS)
        return mutex;
    // A handle to someone else's mutex holds nothing: close it at once.
    if (mutex != nullptr)
        CloseHandle(mutex);
    return nullptr;
}

void ReleaseInstance(HANDLE claim)
{
    if (claim != nullptr)
        CloseHandle(claim);
}

} // namespace dravo
