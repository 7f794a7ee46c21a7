// The window's word on serial ports it could not use: a scan that finds no
// subwoofer would otherwise leave only "Disconnected", with no hint that a
// missing group membership or another program was in the way.
#include "app/korrivan_dlg.h"

#include "link/port_access.h"
#include "platform/prompter.h"

void CKorrivanDlg::TellPortAccess()
{
    const std::string user = CurrentUserName();
    const std::string advice = PortAccessAdvice(
        worker.port.ScanFailures(), user, [&user](const std::string& path) { return LookUpPortGroup(path, user); });
    if (advice.empty()) return;
    const QString text = QString::fromStdString(advice);
    if (portAccessTold.contains(text)) return;
    // Marked before the box opens: the reconnection goes on behind it and
    // may end in the same advice.
    portAccessTold << text;
    prompter->MessageBox(this, text, Prompter::Ok, Prompter::Exclamation);
}
