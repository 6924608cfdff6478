// Finds the controls of a shown form that cannot show what they hold: a
// text or picture larger than the room its control gives it, or a control
// that reaches out of its parent, where the parent clips it. Sizes come from
// the control's own font and the style in use, never from the texts
// themselves, so the same check serves every language and every scale.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

struct TLayoutFault {
    QString Form;    // the form's object name (its class when it has none)
    QString Control; // the control's object name, or its class and text
    QString Problem; // what does not fit, with the sizes
};

namespace layoutcheck {

// Qt keeps a control's style options and a tab's size protected; a pointer
// to the member taken through a derived class reaches them legally.
template <class W, class O> struct TOptionsOf : W {
    static void Fill(const W* w, O* o) { (w->*(&TOptionsOf::initStyleOption))(o); }
};
struct TTabHint : QTabBar {
    static QSize Of(const QTabBar* bar, int i) { return (bar->*(&TTabHint::tabSizeHint))(i); }
};

inline QString SizeText(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

inline QString NameOf(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    QString name = QString::fromLatin1(w->metaObject()->className());
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
    return name;
}

// A button's text and icon side by side, as the styles lay them out.
inline QSize TextAndIcon(const QAbstractButton* b)
{
    QSize need;
    if (!b->text().isEmpty())
        need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    if (!b->icon().isNull()) {
        const QSize icon = b->icon().actualSize(b->iconSize());
        need.setWidth(need.width() + icon.width() + (b->text().isEmpty() ? 0 : 4));
        need.setHeight(std::max(need.height(), icon.height()));
    }
    return need;
}

// The size a control's content needs and the room the control gives it;
// an empty need when the control shows nothing to cut.
struct TRoom {
    QSize need;
    QSize has;
    const char* what = "text";
};

inline TRoom LabelRoom(const QLabel* l)
{
    TRoom r;
    const int m = l->margin();
    const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
    if (!l->pixmap().isNull()) {
        if (l->hasScaledContents())
            return r;
        r.what = "picture";
        r.need = l->pixmap().deviceIndependentSize().toSize();
        r.has = room.size();
        return r;
    }
    if (l->text().isEmpty())
        return r;
    if (l->wordWrap()) {
        // Wrapped: as wide as its longest word, as high as its lines.
        r.need = QSize(l->minimumSizeHint().width(), l->heightForWidth(l->width()));
        r.has = l->size();
        return r;
    }
    r.need = l->sizeHint();
    r.has = l->size();
    return r;
}

// Where the style puts a push, check or radio button's text and icon.
template <class W> QRect ContentsRect(const W* w, QStyle::SubElement element)
{
    QStyleOptionButton o;
    TOptionsOf<W, QStyleOptionButton>::Fill(w, &o);
    return w->style()->subElementRect(element, &o, w);
}

inline TRoom ButtonRoom(const QAbstractButton* b)
{
    TRoom r;
    const QSize content = TextAndIcon(b);
    if (content.isEmpty())
        return r;
    QStyle* style = b->style();
    QRect room;
    if (const auto* p = qobject_cast<const QPushButton*>(b)) {
        room = ContentsRect(p, QStyle::SE_PushButtonContents);
    } else if (const auto* c = qobject_cast<const QCheckBox*>(b)) {
        room = ContentsRect(c, QStyle::SE_CheckBoxContents);
    } else if (const auto* rb = qobject_cast<const QRadioButton*>(b)) {
        room = ContentsRect(rb, QStyle::SE_RadioButtonContents);
    } else if (const auto* t = qobject_cast<const QToolButton*>(b)) {
        QStyleOptionToolButton o;
        TOptionsOf<QToolButton, QStyleOptionToolButton>::Fill(t, &o);
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, t);
        room = style->subControlRect(QStyle::CC_ToolButton, &o, QStyle::SC_ToolButton, t)
                   .adjusted(frame, frame, -frame, -frame);
        const QSize text =
            b->text().isEmpty() ? QSize() : b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
        const QSize icon = b->icon().isNull() ? QSize() : b->icon().actualSize(b->iconSize());
        switch (t->toolButtonStyle()) {
        case Qt::ToolButtonIconOnly:
            r.need = icon.isEmpty() ? text : icon;
            break;
        case Qt::ToolButtonTextOnly:
            r.need = text.isEmpty() ? icon : text;
            break;
        case Qt::ToolButtonTextUnderIcon:
            r.need = QSize(std::max(icon.width(), text.width()),
                           icon.height() + (text.isEmpty() ? 0 : 4 + text.height()));
            break;
        default:
            r.need = content;
            break;
        }
        r.has = room.size();
        return r;
    } else {
        room = b->rect();
    }
    r.need = content;
    r.has = room.size();
    return r;
}

inline TRoom ComboRoom(const QComboBox* c)
{
    TRoom r;
    QStyleOptionComboBox o;
    TOptionsOf<QComboBox, QStyleOptionComboBox>::Fill(c, &o);
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
    int widest = 0;
    for (int i = 0; i < c->count(); ++i)
        widest = std::max(widest, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    if (widest == 0)
        return r;
    r.need = QSize(widest, c->fontMetrics().height());
    r.has = field.size();
    return r;
}

inline void Check(const QWidget* form, const QWidget* w, std::vector<TLayoutFault>& faults)
{
    auto fault = [&](const QString& problem) {
        const QString formName = form->objectName().isEmpty()
                                     ? QString::fromLatin1(form->metaObject()->className())
                                     : form->objectName();
        faults.push_back({formName, NameOf(w), problem});
    };

    // Out of the parent: the parent clips it.
    const QWidget* parent = w->parentWidget();
    const auto* area =
        parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    const bool scrolled = area && area->viewport() == parent;
    if (w != form && parent && !scrolled && !parent->rect().contains(w->geometry()))
        fault(QStringLiteral("lies at %1,%2 %3, out of its parent %4 of %5")
                  .arg(w->x())
                  .arg(w->y())
                  .arg(SizeText(w->size()))
                  .arg(NameOf(parent))
                  .arg(SizeText(parent->size())));

    // Squeezed below what its layout must have.
    if (const QLayout* layout = w->layout()) {
        const QSize least = layout->minimumSize();
        if (w->width() < least.width() || w->height() < least.height())
            fault(QStringLiteral("is %1, its layout needs at least %2")
                      .arg(SizeText(w->size()), SizeText(least)));
    }

    TRoom room;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        room = LabelRoom(l);
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        room = ButtonRoom(b);
    else if (const auto* c = qobject_cast<const QComboBox*>(w))
        room = ComboRoom(c);
    else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        room.need = QSize(0, e->minimumSizeHint().height());
        room.has = e->size();
    } else if (const auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty()) {
        QStyleOptionGroupBox o;
        TOptionsOf<QGroupBox, QStyleOptionGroupBox>::Fill(g, &o);
        const QRect title =
            g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        if (!g->rect().contains(title))
            fault(QStringLiteral("title needs %1 at %2,%3, the box is %4")
                      .arg(SizeText(title.size()))
                      .arg(title.x())
                      .arg(title.y())
                      .arg(SizeText(g->size())));
    } else if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = bar->tabRect(i);
            const QSize hint = TTabHint::Of(bar, i);
            if (!bar->rect().contains(tab) || tab.width() < hint.width() ||
                tab.height() < hint.height())
                fault(QStringLiteral("tab \"%1\" needs %2, has %3 at %4,%5 of %6")
                          .arg(bar->tabText(i), SizeText(hint), SizeText(tab.size()))
                          .arg(tab.x())
                          .arg(tab.y())
                          .arg(SizeText(bar->size())));
        }
    }
    if (!room.need.isEmpty() || room.need.height() > 0) {
        if (room.need.width() > room.has.width() || room.need.height() > room.has.height())
            fault(
                QStringLiteral("%1 needs %2, has %3")
                    .arg(QString::fromLatin1(room.what), SizeText(room.need), SizeText(room.has)));
    }
}

// Qt's composite controls place their own parts; their insides are theirs.
inline bool OwnsItsInsides(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractButton*>(w);
}

inline void Walk(const QWidget* form, const QWidget* w, std::vector<TLayoutFault>& faults)
{
    Check(form, w, faults);
    if (w != form && OwnsItsInsides(w))
        return;
    for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(form))
            continue;
        Walk(form, child, faults);
    }
}

} // namespace layoutcheck

// Every cut-off control of a form that is shown (its layouts have run).
inline std::vector<TLayoutFault> FindCutOffControls(const QWidget* form)
{
    std::vector<TLayoutFault> faults;
    layoutcheck::Walk(form, form, faults);
    return faults;
}

// One line per fault, for a test's failure message.
inline std::string FaultsText(const std::vector<TLayoutFault>& faults)
{
    std::string out;
    for (const TLayoutFault& f : faults)
        out += (f.Form + QStringLiteral(" / ") + f.Control + QStringLiteral(": ") + f.Problem)
                   .toStdString() +
               "\n";
    return out;
}
