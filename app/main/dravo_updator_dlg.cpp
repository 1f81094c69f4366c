#include "app/main/dravo_updator_dlg.h"

#include "app/product/build_notes.h"
#include "app/ports/port_names.h"
#include "app/ports/port_recheck.h"
#include "app/ports/port_selection.h"
#include "app/product/product_names.h"
#include "app/main/about_dlg.h"
#include "app/main/dravo_updator_app.h"
#include "app/main/probe.h"
#include "app/main/window_options.h"
#include "app/session/failure_text.h"
#include "update/resource_lookup.h"
#include "res/resource.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

// Private to this window (the WM_APP range): an error box asked for by the worker.
constexpr UINT WM_SHOW_UPDATE_ERROR = WM_APP + 1;
// A note after a completed update whose flash could not be read back.
constexpr UINT WM_SHOW_UPDATE_NOTE = WM_APP + 2;

std::vector<std::string> ListedNames(CComboBox& list)
{
    std::vector<std::string> names;
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        CString text;
        list.GetLBText(i, text);
        names.push_back(text.str());
    }
    return names;
}

void PreSelect(CComboBox& list, std::int32_t instance)
{
    // -1 (no match) leaves the list without a selection.
    list.SetCurSel(dravo::SelectPort(ListedNames(list), instance));
}

std::string SelectedName(CComboBox& list)
{
    const std::vector<std::string> names = ListedNames(list);
    const int selected = list.GetCurSel();
    return selected >= 0 && static_cast<std::size_t>(selected) < names.size()
               ? names[static_cast<std::size_t>(selected)]
               : std::string();
}

// Selects `name` in the list as it is now; its index, or -1 when it is not there.
std::int32_t Reselect(CComboBox& list, const std::string& name)
{
    const std::int32_t index = dravo::IndexNow(-1, name, ListedNames(list));
    list.SetCurSel(index);
    return index;
}

} // namespace

BEGIN_MESSAGE_MAP(CDravoUpdatorDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDOK, &CDravoUpdatorDlg::OnExecute)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_RESCAN_DEVICE, &CDravoUpdatorDlg::OnRescanDevice)
END_MESSAGE_MAP()

CDravoUpdatorDlg::CDravoUpdatorDlg(CWnd* pParent, dravo::CPortSession::WorkerBody body)
    : CDialog(IDD_DRAVOUPDATOR_DIALOG, pParent)
    , m_session(*this, body)
{
    if (CWinApp* app = AfxGetApp())
        m_hIcon = app->LoadIcon(IDR_MAINFRAME);
    m_session.SetMessageTap(&m_record);
}

CDravoUpdatorDlg::~CDravoUpdatorDlg()
{
    // OnDestroy has ended any worker; this covers a window that never got that
    // far. Its window operations need this thread, so the wait serves them
    // rather than leaving it to the session's own.
    if (m_session.WorkerRunning()) {
        m_closing = true;
        m_session.CloseSession();
        WaitForWorkerServingIt();
    }
}

void CDravoUpdatorDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MIDI_IN, m_midiInList);
    DDX_Control(pDX, IDC_MIDI_OUT, m_midiOutList);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDOK, m_execute);
    DDX_Control(pDX, IDC_STATUS, m_status);
    DDX_Control(pDX, IDC_RESCAN_DEVICE, m_rescanDevice);
    DDX_Control(pDX, IDC_PICTURE, m_picture);
    DDX_Control(pDX, IDC_STEP, m_step);
}

BOOL CDravoUpdatorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString about;
        about.LoadString(IDS_ABOUTBOX);
        if (!about.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    RefreshPortLists();
    // As the terminal does: each answer is taken as it arrives. With the tick
    // alone an answer already waited anywhere from 0 to 50 ms, so no unit can
    // rely on a pause there.
    if (!dravo::CurrentWindowOptions().paced)
        m_session.StartAnswersOnArrival();
    m_session.StartPolling();
    m_progress.SetRange32(0, 100);

    const std::int32_t instance = CurrentInstanceNumber();
    const std::string title = dravo::WindowTitle(instance);
    SetWindowText(title.c_str());

    dravo::ProbeReport("instance", std::to_string(instance));
    dravo::ProbeReport("title", title);
    return TRUE;
}

void CDravoUpdatorDlg::RefreshPortLists()
{
    m_midiOutList.ResetContent();
    for (const std::string& name : dravo::OutputPortNames())
        m_midiOutList.AddString(name.c_str());
    m_midiInList.ResetContent();
    for (const std::string& name : dravo::InputPortNames())
        m_midiInList.AddString(name.c_str());

    const std::int32_t instance = CurrentInstanceNumber();
    PreSelect(m_midiOutList, instance);
    PreSelect(m_midiInList, instance);
}

void CDravoUpdatorDlg::OnExecute()
{
    // A click while an update runs only gets its "In Progress." box.
    const bool starts = !m_session.State().m_busy.load() && !m_session.WorkerRunning();
    if (starts) {
        {
            const std::lock_guard lock(m_failureMutex);
            m_failing.reset();
            m_lastError = 0;
        }
        // A folder that cannot be written costs the record, never the update.
        std::string unused;
        (void)m_record.Begin(std::nullopt, unused);
    }
    // CB_ERR (-1) when a list has no selection; the port's own rules decide then.
    std::int32_t out = m_midiOutList.GetCurSel();
    std::int32_t in = m_midiInList.GetCurSel();
    // The lists may be older than the last device plugged in or out, which
    // moves indices: the ports opened are the ones chosen by name.
    const std::string outName = SelectedName(m_midiOutList);
    const std::string inName = SelectedName(m_midiInList);
    if (dravo::RecheckChoice(out, outName, in, inName).moved) {
        RefreshPortLists();
        const bool outGone = out >= 0 && (out = Reselect(m_midiOutList, outName)) < 0;
        const bool inGone = in >= 0 && (in = Reselect(m_midiInList, inName)) < 0;
        if (outGone || inGone) {
            ShowError(outGone ? IDS_CANT_OPEN_MIDI_OUT : IDS_CANT_OPEN_MIDI_IN);
            if (starts) {
                const std::lock_guard lock(m_failureMutex);
                m_record.Finish("failed", m_lastError);
            }
            return;
        }
    }
    const dravo::ExecuteResult result = m_session.Execute(out, in);
    if (starts && result != dravo::ExecuteResult::Started) {
        const std::lock_guard lock(m_failureMutex);
        m_record.Finish("failed", m_lastError);
    }
}

void CDravoUpdatorDlg::OnUpdateFailing(const dravo::UpdateOutcome& outcome)
{
    const std::lock_guard lock(m_failureMutex);
    m_failing = outcome;
}

void CDravoUpdatorDlg::OnUpdateEnded(const dravo::UpdateOutcome& outcome)
{
    const dravo::record::OutcomeProof proof = dravo::ProofOf(outcome);
    m_record.Finish(dravo::RecordEnding(outcome), outcome.errorText, &proof);
    // "Version update completed." stays as it is; that it proves less for a
    // unit whose flash cannot be read back is said beside it.
    if (outcome.result == dravo::UpdateResult::Completed && outcome.readBack == dravo::ReadBack::Unreadable) {
        const std::string note = dravo::ReadBackText(outcome);
        SendMessage(WM_SHOW_UPDATE_NOTE, 0, reinterpret_cast<LPARAM>(&note));
    }
}

void CDravoUpdatorDlg::OnPortsOpened()
{
    m_midiInList.EnableWindow(FALSE);
    m_midiOutList.EnableWindow(FALSE);
    m_execute.EnableWindow(FALSE);
    m_rescanDevice.EnableWindow(FALSE);
}

void CDravoUpdatorDlg::OnRescanDevice()
{
    RefreshPortLists();
    EnableExecute(true);
}

void CDravoUpdatorDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CDravoUpdatorDlg::OnPaint()
{
    if (!m_reportedShown) {
        m_reportedShown = true;
        dravo::ProbeReport("shown");
    }

    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CDravoUpdatorDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CDravoUpdatorDlg::OnDestroy()
{
    m_closing = true;
    // Ports closed, status 255, signal raised: a running worker ends at its next status check.
    m_session.CloseSession();
    // Nothing the worker uses may go while it runs.
    WaitForWorkerServingIt();
    CDialog::OnDestroy();
}

void CDravoUpdatorDlg::WaitForWorkerServingIt()
{
    // The worker may sit in a window operation only this thread can carry out,
    // so the wait goes on serving them.
    if (AfxPumpWhile([this] { return m_session.WorkerRunning(); }))
        return;
    // Not the window's thread: nothing to serve.
    using namespace std::chrono_literals;
    while (!m_session.WaitForWorker(100ms)) {
    }
}

LRESULT CDravoUpdatorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SHOW_UPDATE_ERROR) {
        // Looked at on the window's thread, which is the one that sets it: a
        // worker that fails while the window closes shows nothing.
        if (!m_closing) {
            // The whole text ShowError made, or the string-table text alone.
            CString text;
            if (const auto* made = reinterpret_cast<const std::string*>(lParam))
                text = made->c_str();
            else
                text.LoadString(static_cast<UINT>(wParam));
            CString caption;
            caption.LoadString(IDS_ERROR_CAPTION);
            MessageBox(text, caption, MB_OK | MB_ICONERROR);
        }
        return 0;
    }
    if (message == WM_SHOW_UPDATE_NOTE) {
        if (!m_closing) {
            CString caption;
            GetWindowText(caption);
            MessageBox(reinterpret_cast<const std::string*>(lParam)->c_str(), caption, MB_OK | MB_ICONINFORMATION);
        }
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CDravoUpdatorDlg::ShowError(int textId)
{
    const std::string error = dravo::LoadWindowText(static_cast<unsigned>(textId));
    std::string text = error;
    // "In Progress." is about the click, not a failed update.
    if (textId != IDS_IN_PROGRESS) {
        const std::lock_guard lock(m_failureMutex);
        m_lastError = textId;
        const dravo::UpdateOutcome failure = m_failing && m_failing->errorText == textId
                                                 ? *m_failing
                                                 : dravo::PortFailureOutcome(textId);
        text = dravo::FailureBoxText(error, dravo::FailureGuidance(failure, dravo::GuidanceFront::Window),
                                     m_record.Path());
    }
    // Returns when the box has been closed (or at once when there is no window).
    SendMessage(WM_SHOW_UPDATE_ERROR, static_cast<WPARAM>(textId), reinterpret_cast<LPARAM>(&text));
}

void CDravoUpdatorDlg::ShowStep(const char* text)
{
    m_step.SetWindowText(text);
}

void CDravoUpdatorDlg::ShowStatus(const char* text)
{
    m_status.SetWindowText(text);
}

void CDravoUpdatorDlg::SetProgressRange(std::int32_t low, std::int32_t high)
{
    m_progress.SetRange32(low, high);
}

void CDravoUpdatorDlg::SetProgress(std::int32_t position)
{
    m_progress.SetPos(position);
}

void CDravoUpdatorDlg::ReturnToIdle()
{
    m_midiInList.EnableWindow(TRUE);
    m_midiOutList.EnableWindow(TRUE);
    m_execute.EnableWindow(TRUE);
    m_rescanDevice.EnableWindow(TRUE);
}

void CDravoUpdatorDlg::EnableExecute(bool on)
{
    m_execute.EnableWindow(on ? TRUE : FALSE);
}
