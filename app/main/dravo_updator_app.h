// The application object: claims an instance number from 1 to 20 through a
// named mutex, then runs the main window modally. Copies started side by side
// (one per connected unit) are told apart by that number.
#pragma once

#include "platform/framework/afx.h"

#include <cstdint>

inline constexpr int MAX_INSTANCES = 20;
inline constexpr char INSTANCE_REFUSAL_FORMAT[] =
    "It is forbidden to launch more than %d instance of this application.";

class CDravoUpdatorApp : public CWinApp {
public:
    CDravoUpdatorApp();
    ~CDravoUpdatorApp() override;

    // Always FALSE: the main window's modal loop is the program's only one.
    BOOL InitInstance() override;

    std::int32_t GetInstanceNumber() const { return m_nInstance; }

    // The lowest free number: TRUE with it in m_nInstance and its mutex in
    // m_hInstanceMutex, FALSE when all twenty are taken (then nothing is held).
    BOOL ClaimInstanceNumber();

    // Held until the process ends; the system releases it then.
    HANDLE m_hInstanceMutex = nullptr;
    std::int32_t m_nInstance = 0;

    DECLARE_MESSAGE_MAP()
};

// The instance number of the running application, 1 when there is no
// application object of this kind (a window opened on its own).
std::int32_t CurrentInstanceNumber();
