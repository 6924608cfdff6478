// The skinned toolbar: 23 picture buttons mirroring menu commands, painted
// from the toolbar skin in their normal, highlighted and disabled looks, and
// the panel background from the window skin.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// A command's key as the desktop writes it in the player's language
// ("Strg+S" in German), from the core's portable text; empty for none.
QString ShortcutLabel(int key, int shift);

struct TGame;

inline constexpr int TOOLBAR_HEIGHT = 35;

class TToolbar : public QWidget {
    Q_OBJECT
  public:
    TToolbar(TGame& g, QWidget* parent = nullptr);

    // Loads the toolbar skin and the window skin from resourceDir, at the
    // screen's ratio (and again when drawn at another); false when one is
    // missing.
    bool LoadSkins(const QString& resourceDir);
    // Places the buttons for a window of width w.
    void Layout(int w, bool fullScreen);
    // The buttons' states changed in the core.
    void Sync();
    // Where the button lies (for tests and the popup menu's position).
    QRect ButtonRect(int index) const { return rects_[index]; }
    // The hint shown for a button: the item's caption with its shortcut.
    QString Hint(int index) const;
    void Unhot();

  Q_SIGNALS:
    void Clicked(int menuItem);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    bool LoadSkinsAt(qreal ratio);
    int ButtonAt(const QPoint& p) const;
    TGame& g_;
    QString resourceDir_;
    qreal skinRatio_ = 1;
    QImage skin_;
    QImage windowSkin_;
    QRect rects_[23];
    int hot_ = -1;
    bool down_ = false;
    bool fullScreen_ = false;
};
