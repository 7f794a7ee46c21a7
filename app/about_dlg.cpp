/*
 * Builds the About box from its dialog template and gives it the application icon; OK, when the
 * template has one, is the default button and accepts.
 */
#include "app/about_dlg.h"

#include "platform/controls.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

#include <QIcon>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    const DialogTemplate& t = AboutDialogTemplate();
    setWindowTitle(QString::fromUtf8(t.caption));
    setWindowIcon(AppIcon());
    Controls controls;
    // The dialog keeps the size that BuildControls returns for the template's controls.
    setFixedSize(BuildControls(this, t, &controls));
    if (auto* ok = controls.Get<QPushButton>(IDOK)) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}
