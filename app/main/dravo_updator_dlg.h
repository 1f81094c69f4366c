// The main window: port lists, Execute, Rescan Device, the progress display and
// the window operations the update worker reports through. The ports, the
// periodic timer, the update state and the worker's thread are those of the
// port session it owns; this class adds the controls.
#pragma once

#include "app/session/port_session.h"
#include "app/session/update_record.h"
#include "platform/framework/afx.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

class CDravoUpdatorDlg : public CDialog, public dravo::ISessionFront {
public:
    // `body` is what runs on the worker's thread: the update in real time,
    // unless a test gives it a clock of its own.
    explicit CDravoUpdatorDlg(CWnd* pParent = nullptr,
                              dravo::CPortSession::WorkerBody body = &dravo::CPortSession::RunUpdateInRealTime);
    ~CDravoUpdatorDlg() override;

    dravo::CPortSession& Session() { return m_session; }

    // Window operations (IUpdateView), called on the worker's thread; each has
    // taken effect on its control when it returns.
    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    void ShowError(int textId) override;
    void ReturnToIdle() override;
    void EnableExecute(bool on) override;

    // Fills both lists from the MIDI services and pre-selects the unit's ports.
    void RefreshPortLists();

    // On the worker's thread: the failure the next box is for,
    // and the end of the update, which ends its record.
    void OnUpdateFailing(const dravo::UpdateOutcome& outcome) override;
    void OnUpdateEnded(const dravo::UpdateOutcome& outcome) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Between the opened ports and the worker's start.
    void OnPortsOpened() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnExecute();
    afx_msg void OnDestroy();
    afx_msg void OnRescanDevice();

    DECLARE_MESSAGE_MAP()

    CComboBox m_midiInList;
    CComboBox m_midiOutList;
    CProgressCtrl m_progress;
    CButton m_execute;
    CEdit m_status;
    CButton m_rescanDevice;
    CStatic m_picture;
    CEdit m_step;
    HICON m_hIcon = nullptr;
    // Before the session: the session's threads write to it to the end.
    dravo::CUpdateRecord m_record;

private:
    // Waits for the worker to end while carrying out its window operations.
    void WaitForWorkerServingIt();

    // Set once the window is closing: the worker's last calls change nothing
    // the user could still see, and never open an error box.
    std::atomic<bool> m_closing{false};
    bool m_reportedShown = false;
    // The box's text after a failure: the failure it is for, and the last text shown.
    std::mutex m_failureMutex;
    std::optional<dravo::UpdateOutcome> m_failing;
    int m_lastError = 0;
    // Last: it ends the worker, which uses everything above, before any of it goes.
    dravo::CPortSession m_session;
};
