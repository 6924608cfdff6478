/*
 * Reads the credit names from a file in the executable's folder and shows them centred in a
 * fixed-size, read-only dialog. ReadCreditNames caps the size, decodes the text and normalises
 * line ends; the constructor places every control at fixed coordinates, fills the memo and
 * translates the captions. Escape is routed to OK, and each show reapplies the size and focus.
 */
#include "gui/credits.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <fstream>

#include "app/game.h"
#include "ui/lang.h"

namespace {

constexpr int FORM_W = 340;
constexpr int MEMO_TOP = 50;
constexpr int MEMO_H = 300;
constexpr int OK_W = 80;
constexpr int OK_H = 26;

} // namespace

std::string TCreditsDialog::ReadCreditNames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // Reading one byte past the limit shows whether the file is longer than CREDITS_MAX_BYTES.
    std::string data(CREDITS_MAX_BYTES + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    const std::streamsize got = in.gcount();
    if (got <= 0)
        return {};
    data.resize(static_cast<std::size_t>(got));
    if (data.size() > CREDITS_MAX_BYTES) {
        // Too long: keep the whole lines that fit.
        const std::size_t lastEnd = data.rfind('\n', CREDITS_MAX_BYTES - 1);
        data.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    // The bytes are decoded before line ends are rewritten.
    std::string text = DecodeTextFile(data);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR before LF is dropped, and a lone CR becomes LF, so "a\r\nb\rc" turns into
        // "a\nb\nc".
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    // Trailing line ends are removed so no blank lines trail the names.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TCreditsDialog::TCreditsDialog(const TGame& g, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TF_Credits"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    P_Form = new QFrame(this);
    P_Form->setObjectName(QStringLiteral("P_Form"));
    // The panel is 50 + 300 + 14 + 26 + 14 = 404 pixels tall: heading, memo, gap, button, gap.
    P_Form->setGeometry(0, 0, FORM_W, MEMO_TOP + MEMO_H + 14 + OK_H + 14);

    L_Thanks = new QLabel(P_Form);
    L_Thanks->setObjectName(QStringLiteral("L_Thanks"));
    L_Thanks->setTextFormat(Qt::PlainText);
    L_Thanks->setAlignment(Qt::AlignCenter);
    QFont thanksFont = L_Thanks->font();
    thanksFont.setBold(true);
    thanksFont.setPixelSize(18);
    L_Thanks->setFont(thanksFont);
    QPalette thanksPal = L_Thanks->palette();
    thanksPal.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
    L_Thanks->setPalette(thanksPal);
    L_Thanks->setGeometry(0, 14, FORM_W, 28);

    // A borderless, read-only memo that blends into the panel.
    M_Names = new QTextEdit(P_Form);
    M_Names->setObjectName(QStringLiteral("M_Names"));
    M_Names->setFrameShape(QFrame::NoFrame);
    M_Names->setReadOnly(true);
    M_Names->setAcceptRichText(false);
    M_Names->setLineWrapMode(QTextEdit::WidgetWidth);
    M_Names->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPal = M_Names->palette();
    // The memo's base takes the window colour so it blends into the panel.
    memoPal.setColor(QPalette::Base, memoPal.color(QPalette::Window));
    M_Names->setPalette(memoPal);
    M_Names->setGeometry(20, MEMO_TOP, FORM_W - 40, MEMO_H);
    M_Names->setPlainText(
        QString::fromStdString(ReadCreditNames(g.Files.sExeDir + "credits-names.txt")));
    // Centring is applied after the text is set so it reaches every paragraph.
    QTextCursor all(M_Names->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);

    B_Ok = new QPushButton(P_Form);
    B_Ok->setObjectName(QStringLiteral("B_Ok"));
    B_Ok->setDefault(true);
    B_Ok->setGeometry((FORM_W - OK_W) / 2, MEMO_TOP + MEMO_H + 14, OK_W, OK_H);
    connect(B_Ok, &QPushButton::clicked, this, &QDialog::accept);

    B_Ok->setText(QString::fromStdString(LangText(g.Lang, LS_ALL, "B_Ok")));
    setWindowTitle(QString::fromStdString(LangText(g.Lang, LS_CREDITS, "FormCaption")));
    L_Thanks->setText(QString::fromStdString(LangText(g.Lang, LS_CREDITS, "L_Thanks")));

    setFixedSize(P_Form->size());
    B_Ok->setFocus();
}

void TCreditsDialog::keyPressEvent(QKeyEvent* event)
{
    // OK is the cancel button as well: Escape closes as OK does.
    if (event->key() == Qt::Key_Escape) {
        // Clicking OK runs the same accept path as a mouse click.
        B_Ok->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCreditsDialog::showEvent(QShowEvent* event)
{
    // The size and focus are set again on every show, before the base handler runs.
    setFixedSize(P_Form->size());
    B_Ok->setFocus();
    QDialog::showEvent(event);
}
