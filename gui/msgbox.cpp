/*
 * Shows a modal message box over the owner window and returns which button was pressed. Bits 0xF0
 * of flags choose the icon and bits 0x0F choose the button set. Any value not listed gets no icon,
 * or a lone OK button. The button pressed is mapped back to a TMsgAnswer.
 */
#include "gui/msgbox.h"

#include <QMessageBox>
#include <QString>

#include "base/frontend.h"
#include "base/types.h"

int ShowMessageBox(QWidget* owner, const std::string& text, int flags)
{
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromUtf8(PRODUCT_TITLE));
    // Messages carry file names and texts from files: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    switch (flags & 0xF0) {
    case MSG_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MSG_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MSG_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MSG_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (flags & 0xF) {
    case MSG_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MSG_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MSG_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Any result not matched below, Cancel included, comes back as ANSWER_CANCEL.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ANSWER_YES;
    case QMessageBox::No:
        return ANSWER_NO;
    case QMessageBox::Ok:
        return ANSWER_OK;
    default:
        return ANSWER_CANCEL;
    }
}
