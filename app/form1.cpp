// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"

#include "app/layout.h"
#include "platform/announcer.h"
#include "platform/fonts.h"
#include "platform/label.h"
#include "platform/window.h"
#include "tiles/tile.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIcon>
#include <QImageReader>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>

namespace
{
constexpr double MenuFontPoints = 8.25;
// The icon is an XPM, which Qt reads itself. Without a fixed format the reader would first
// load every image plugin to ask whether it knows the file (about 200 kB resident).
QPixmap loadIcon()
{
    QImageReader reader(QStringLiteral(":/parvex.xpm"), "xpm");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

const char *const FooterText = "Parvex: find the pairs.\nMade for fun by the Parvex team.";

// To assistive technology the window is a frame named by its title; while the board has the
// keyboard focus, the focus within it is the tile under the cursor. Inside a frame of the
// program's own (on Wayland) that frame is the window, and this is its unnamed client area.
class Form1Accessible : public QAccessibleWidget
{
public:
    explicit Form1Accessible(Form1 *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    QAccessible::Role role() const override
    {
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }

    QAccessibleInterface *focusChild() const override
    {
        const auto *form = static_cast<const Form1 *>(widget());
        if (form->hasFocus())
            return QAccessible::queryAccessibleInterface(form->Picture1(form->CursorIndex()));
        return QAccessibleWidget::focusChild();
    }
};

QAccessibleInterface *MakeForm1Accessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Form1") && qobject_cast<Form1 *>(object))
        return new Form1Accessible(static_cast<Form1 *>(object));
    return nullptr;
}

Label *makeLabel(QWidget *parent, const QString &caption, const QRect &geometry, OleColor foreColor)
{
    auto *label = new Label(caption, parent);
    label->setFont(SansSerifFont(MenuFontPoints, true));
    label->SetBackColor(Black);
    label->SetForeColor(foreColor);
    label->setGeometry(geometry);
    return label;
}
} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(MakeForm1Accessible), true);
    Q_UNUSED(accessibleInstalled);
    setWindowTitle(QStringLiteral("Parvex"));
    const QPixmap icon = loadIcon();
    setWindowIcon(icon);
    MakeFixedWindow(*this, Layout::ClientSize);
    setAutoFillBackground(true);
    SetBackColor(DarkGrey);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(White));
    setPalette(pal);
    setMouseTracking(true);

    for (int i = 0; i < TileCount; ++i) {
        auto *tile = new Tile(i, this);
        tile->setGeometry(Layout::Picture1(i));
        connect(tile, &Tile::MouseDown, this, &Form1::Picture1_MouseDown);
        connect(tile, &Tile::MouseMove, this, &Form1::Picture1_MouseMove);
        connect(tile, &Tile::PressRequested, this, &Form1::PressTile);
        connect(tile, &Tile::Revealed, this, &Form1::AnnounceTile);
        connect(tile, &Tile::TurnedBack, this, &Form1::AnnounceTile);
        m_picture1[static_cast<std::size_t>(i)] = tile;
    }

    m_lblNewGame = makeLabel(this, QStringLiteral("New Game"), Layout::lblNewGame, Red);
    connect(m_lblNewGame, &Label::Click, this, &Form1::lblNewGame_Click);
    connect(m_lblNewGame, &Label::MouseMove, this, &Form1::lblNewGame_MouseMove);

    m_label1 = makeLabel(this, QStringLiteral("Exit"), Layout::Label1, Red);
    connect(m_label1, &Label::Click, this, &Form1::Label1_Click);
    connect(m_label1, &Label::MouseMove, this, &Form1::Label1_MouseMove);

    m_label2 = makeLabel(this, QString::fromUtf8(FooterText), Layout::Label2, LightBlue);
    m_label2->setWordWrap(true);
    connect(m_label2, &Label::MouseMove, this, &Form1::Label2_MouseMove);

    // Moves over the icon are its own and change nothing.
    m_image1 = new Label(QString(), this);
    m_image1->SetBackColor(Black);
    m_image1->setPixmap(icon);
    m_image1->setGeometry(Layout::Image1);
    m_image1->setAccessibleName(QStringLiteral("Parvex icon"));
    m_image1->setAccessibleDescription(QStringLiteral("Shows in the title how many tiles you have turned"));
    connect(m_image1, &Label::Click, this, &Form1::Image1_Click);
    m_announcer = new Announcer(*this);

    // The board has the keyboard's focus from the start; the other focus stops follow once
    // the window is up (SetUpFocusStops).
    QMetaObject::invokeMethod(this, &Form1::SetUpFocusStops, Qt::QueuedConnection);
    // Every mouse press or move in the window hides the keyboard's mark; keys show it.
    installEventFilter(this);
    for (QObject *child : children())
        child->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);

    // The deal runs before the window is first painted.
    Form_Load();
}

void Form1::SetBackColor(OleColor colour)
{
    m_backColor = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    setPalette(pal);
}

void Form1::SetMenuColours(OleColor newGame, OleColor exit)
{
    m_lblNewGame->SetForeColor(newGame);
    m_label1->SetForeColor(exit);
}

void Form1::Form_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float, float)
{
    SetMenuColours(Red, Red);
}

void Form1::Picture1_MouseMove(int, Qt::MouseButtons, Qt::KeyboardModifiers, float, float)
{
    SetMenuColours(Red, Red);
}

void Form1::lblNewGame_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float, float)
{
    SetMenuColours(Green, Red);
}

void Form1::Label1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float, float)
{
    SetMenuColours(Red, Green);
}

void Form1::Label2_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float, float)
{
    SetMenuColours(Red, Red);
}

void Form1::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    Form_MouseMove(event->buttons(), event->modifiers(), float(at.x()), float(at.y()));
}

void Form1::changeEvent(QEvent *event)
{
    // The title carries the count: a screen reader speaks every new one. The window's name is
    // its title, and a frame of the program's own tells of its own.
    if (event->type() == QEvent::WindowTitleChange && QAccessible::isActive()) {
        if (isWindow()) {
            QAccessibleEvent change(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&change);
        }
        if (m_announcer) // not the first title, given before the window is put together
            m_announcer->Announce(windowTitle());
    }
    QWidget::changeEvent(event);
}

// A tile turned face up with its number drawn, or a mismatched one back face down: the player
// sees it at once, and a screen reader says it at once, whatever has the focus.
void Form1::AnnounceTile(int index)
{
    m_announcer->Announce(Picture1(index)->SpokenName());
}

// Closing from the title bar unloads the window like "Exit"; the unload handler ends the
// program, so the close is never refused.
void Form1::closeEvent(QCloseEvent *)
{
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}
