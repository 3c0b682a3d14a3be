// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/announcer.h"
#include "platform/events.h"
#include "platform/label.h"
#include "platform/window_frame_wayland.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/game.h"
#include "support/images.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWindow>

// Qt hands accessibility events to a handler only while a screen reader is known to listen;
// the platform's switch for that is not public.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <functional>
#include <optional>
#include <vector>

namespace
{
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject *object)
{
    QAccessibleInterface *iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Only the position: row and column, and no other figure.
const QRegularExpression FaceDownName(QStringLiteral("^Row [1-6], column [1-6], face down$"));

// The events a screen reader would hear while it lives, each with the name of its object at
// that moment; a test may look at every one as it comes.
class Listener
{
public:
    struct Heard {
        QAccessible::Event type;
        QObject *object;
        QString name;
        QAccessible::Role role;
    };

    Listener()
    {
        current = this;
        QAccessible::installUpdateHandler(&Listener::Hear);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    ~Listener()
    {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        current = nullptr;
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    std::vector<Heard> heard;
    std::function<void(const Heard &)> onEvent;

    // What a screen reader speaks whatever has the focus: each notification shown, its text.
    QStringList Announcements() const
    {
        QStringList texts;
        for (const Heard &h : heard) {
            if (h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification)
                texts.append(h.name);
        }
        return texts;
    }

    std::vector<Heard> Of(QAccessible::Event type) const
    {
        std::vector<Heard> found;
        for (const Heard &h : heard) {
            if (h.type == type)
                found.push_back(h);
        }
        return found;
    }

private:
    static void Hear(QAccessibleEvent *event)
    {
        QAccessibleInterface *iface = event->accessibleInterface();
        const Heard h { event->type(), event->object(), iface ? iface->text(QAccessible::Name) : QString(),
            iface ? iface->role() : QAccessible::NoRole };
        current->heard.push_back(h);
        if (current->onEvent)
            current->onEvent(h);
    }
    static inline Listener *current = nullptr;
};

bool ShowActive(Form1 &form)
{
    return Board::Show(form) && QTest::qWaitForWindowActive(&form);
}

void TypeKey(Form1 &form, Qt::Key key)
{
    QTest::keyClick(form.windowHandle(), key);
}

// Runs the press action that assistive technology calls; false when the object offers none.
bool Press(QObject *object)
{
    QAccessibleInterface *iface = accessible(object);
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Every "Row r, column c, <number>" of an announcement, as the tile's index and the number.
std::vector<std::pair<int, int>> NumbersIn(const QString &announcement)
{
    static const QRegularExpression said(QStringLiteral("Row ([1-6]), column ([1-6]), ([0-9]+)"));
    std::vector<std::pair<int, int>> found;
    for (auto match = said.globalMatch(announcement); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        found.emplace_back(
            (m.captured(1).toInt() - 1) * TileColumns + m.captured(2).toInt() - 1, m.captured(3).toInt());
    }
    return found;
}

// Every picture a tile shows without a number: both resting disks and every flip frame.
QSet<QByteArray> PicturesWithoutANumber()
{
    QSet<QByteArray> pictures;
    const auto add = [&](const QImage &image) {
        pictures.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    };
    for (Look look : { Look::FaceDown, Look::FaceUp }) {
        add(Images::RestingDisk(look));
        for (int frame = 1; frame <= FlipFrames; ++frame)
            add(Images::FlipFrame(frame, look));
    }
    return pictures;
}
} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Catches the warning Qt writes when a screen reader answers a key late reaching stderr,
    // and a filter that swallows other messages with it.
    void lateKeyAnswerWarningIsDroppedAndNothingElse();
    // Catches a tile without a button role or with its row and column mixed up (index div 6 is
    // the row, index mod 6 the column, both counted from 1 for the listener).
    void tileIsAButtonNamedByItsPosition_data();
    void tileIsAButtonNamedByItsPosition();
    // Catches a face-down tile whose name gives its number away.
    void noFaceDownTileRevealsItsNumber();
    // Catches a name left behind by the flips: face up it must say the number, and after a
    // mismatch turns the pair back it must hide it again.
    void revealedTileSaysItsNumberUntilItTurnsBack();
    // Catches a found pair that a screen reader would still offer as playable.
    void foundPairKeepsItsNumbersAndIsUnavailable();
    // Catches a new deal that leaves numbers in the names of tiles turned face down.
    void newGameHidesEveryNumberAgain();
    // Catches menu commands or the icon that a screen reader would not offer, or offer unnamed.
    void menuAndIconAreNamed_data();
    void menuAndIconAreNamed();
    // Catches a role fixed when the interface is first made: a screen reader may ask before
    // the window has wired the label's clicks.
    void labelRoleFollowsItsClickHandler();
    // Catches a window name fixed to "Parvex", which would hide the count the title reports.
    void windowNameFollowsTheTitle();
    // Catches a window announced as a plain filler, or a count in the title that a screen
    // reader never hears of.
    void windowIsAFrameThatAnnouncesItsTitle();
    // Catches a control that a screen reader finds but cannot press, or a footer that
    // pretends to be pressable.
    void pressActionWhereAClickIs_data();
    void pressActionWhereAClickIs();
    // Catches a press action that differs from Space on the tile: another tile, a press on a
    // tile that takes none, a turn run inside the caller's request (which would make it wait
    // for the whole turn), or a cursor left where it was.
    void tilePressActionDoesWhatSpaceDoes_data();
    void tilePressActionDoesWhatSpaceDoes();
    // Catches menu actions that do not act as the click, or run inside the caller's request.
    void menuPressActionsActAsTheirClick();
    // Catches a screen reader left on the window or on a tile the cursor has left, or not
    // told when the tile under the cursor turns over.
    void cursorTileIsTheAccessibleFocus();
    // Catches a number given away by a tile's name or an announcement before the picture
    // shows it, or kept after a flip has wiped it, at any moment of a game played by keys,
    // flips and nested keys included.
    void namesAgreeWithThePicturesAtEveryMoment();
    // Catches a reveal that a screen reader does not speak at once (a name change alone, which
    // Orca 43 never speaks), speaks twice, or speaks before the number is drawn, whichever way
    // the tile was turned.
    void revealIsAnnouncedOnceItsNumberIsDrawn_data();
    void revealIsAnnouncedOnceItsNumberIsDrawn();
    // Catches a mismatched pair that turns back unheard, or is said to before it has.
    void pairTurningBackIsAnnouncedOnceDown();
    // Catches a count or a win that a screen reader never speaks, or a title said again
    // unchanged.
    void everyNewTitleIsAnnounced();
    // Catches a tree broken by the program's own frame (on Wayland): a top level that is no
    // window or is unnamed, a title change the frame does not tell of, a client that still
    // poses as a window, or a focus that stops at the client instead of the cursor's tile.
    void frameIsTheWindowAroundTheBoard();
    // Catches the whole board reported unavailable and available again at every turn: a
    // screen reader asks after each report, and while the game is turning a tile it answers
    // only between frames, so the reader falls behind the player's keys.
    void onlyTilesTurningUpOrBackChangeAvailability();
    // Catches a pause that leaves a screen reader's questions unanswered (the reader then
    // speaks a mismatched pair's number only once it has turned back), or one that handles
    // input or anything else the game must not see in a pause.
    void pauseAnswersOnlyQueuedCallsWhileAReaderListens_data();
    void pauseAnswersOnlyQueuedCallsWhileAReaderListens();
};

void TestAccessibility::tileIsAButtonNamedByItsPosition_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("top left") << 0 << "Row 1, column 1, face down";
    QTest::newRow("first row, third column") << 2 << "Row 1, column 3, face down";
    QTest::newRow("end of the third row") << 17 << "Row 3, column 6, face down";
    QTest::newRow("start of the fourth row") << 18 << "Row 4, column 1, face down";
    QTest::newRow("bottom right") << 35 << "Row 6, column 6, face down";
}

void TestAccessibility::tileIsAButtonNamedByItsPosition()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    Game game;
    QAccessibleInterface *iface = accessible(game.form.Picture1(index));
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY(!iface->state().disabled);
}

void TestAccessibility::noFaceDownTileRevealsItsNumber()
{
    Game game;
    for (int i = 0; i <= game.form.Picture1UBound(); ++i) {
        const QString name = nameOf(game.form.Picture1(i));
        QVERIFY2(FaceDownName.match(name).hasMatch(), qPrintable(name));
    }
}

void TestAccessibility::revealedTileSaysItsNumberUntilItTurnsBack()
{
    Game game;
    Form1 &form = game.form;
    const int a = 7;
    const int b = Board::OtherNumberThan(form, a);
    QVERIFY(b >= 0);

    Board::Press(form, a);
    QVERIFY(Board::FaceUp(form.Picture1(a)));
    QCOMPARE(nameOf(form.Picture1(a)), QStringLiteral("Row 2, column 2, ") + form.Picture1(a)->Tag());

    // Read the second tile's name while the pair is up, in the pause before they turn back.
    QString bWhileUp;
    game.clock.OnSleep([&](int ms) {
        if (ms == 500)
            bWhileUp = nameOf(form.Picture1(b));
    });
    Board::Press(form, b);
    QVERIFY(bWhileUp.endsWith(QStringLiteral(", ") + form.Picture1(b)->Tag()));
    QVERIFY(!bWhileUp.contains(QStringLiteral("face down")));

    QVERIFY(Board::FaceDown(form.Picture1(a)));
    QVERIFY(Board::FaceDown(form.Picture1(b)));
    QCOMPARE(nameOf(form.Picture1(a)), QStringLiteral("Row 2, column 2, face down"));
    QVERIFY2(FaceDownName.match(nameOf(form.Picture1(b))).hasMatch(), qPrintable(nameOf(form.Picture1(b))));
}

void TestAccessibility::foundPairKeepsItsNumbersAndIsUnavailable()
{
    Game game;
    Form1 &form = game.form;
    const int a = 0;
    const int partner = Board::PartnerOf(form, a);
    Board::Press(form, a);
    Board::Press(form, partner);

    for (int index : { a, partner }) {
        QAccessibleInterface *iface = accessible(form.Picture1(index));
        QVERIFY(iface->text(QAccessible::Name).endsWith(QStringLiteral(", ") + form.Picture1(index)->Tag()));
        QVERIFY(iface->state().disabled);
    }
    const int other = Board::OtherNumberThan(form, a);
    QVERIFY(!accessible(form.Picture1(other))->state().disabled);
}

void TestAccessibility::newGameHidesEveryNumberAgain()
{
    Game game;
    Form1 &form = game.form;
    const int a = 10;
    Board::Press(form, a);
    Board::Press(form, Board::PartnerOf(form, a));
    Board::Press(form, Board::OtherNumberThan(form, a));
    QCOMPARE(Board::CountFaceUp(form), 3);

    Board::Click(form.lblNewGame());
    QCOMPARE(Board::CountFaceUp(form), 0);
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        const QString name = nameOf(form.Picture1(i));
        QVERIFY2(FaceDownName.match(name).hasMatch(), qPrintable(name));
    }
}

void TestAccessibility::menuAndIconAreNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("New Game") << "lblNewGame" << QAccessible::Button << "New Game";
    QTest::newRow("Exit") << "Label1" << QAccessible::Button << "Exit";
    QTest::newRow("icon") << "Image1" << QAccessible::Button << "Parvex icon";
    QTest::newRow("footer") << "Label2" << QAccessible::StaticText << QString(); // its own text
}

void TestAccessibility::menuAndIconAreNamed()
{
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    Game game;
    Form1 &form = game.form;
    Label *label = control == QLatin1String("lblNewGame") ? form.lblNewGame()
        : control == QLatin1String("Label1")              ? form.Label1()
        : control == QLatin1String("Image1")              ? form.Image1()
                                                          : form.Label2();
    if (name.isEmpty())
        name = label->text();
    QVERIFY(!name.isEmpty());
    QAccessibleInterface *iface = accessible(label);
    QVERIFY(iface);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void TestAccessibility::labelRoleFollowsItsClickHandler()
{
    Label label(QStringLiteral("Exit"));
    QAccessibleInterface *iface = accessible(&label);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    connect(&label, &Label::Click, this, [] {});
    QCOMPARE(accessible(&label), iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Exit"));
}

void TestAccessibility::windowNameFollowsTheTitle()
{
    Game game;
    Form1 &form = game.form;
    Board::Press(form, 0);
    Board::Click(form.Image1());
    QCOMPARE(form.windowTitle(), QStringLiteral("You clicked 1 times"));
    QCOMPARE(nameOf(&form), QStringLiteral("You clicked 1 times"));
}

void TestAccessibility::windowIsAFrameThatAnnouncesItsTitle()
{
    Game game;
    Form1 &form = game.form;
    QCOMPARE(accessible(&form)->role(), QAccessible::Window);
    QCOMPARE(nameOf(&form), QStringLiteral("Parvex"));

    Listener listener;
    Board::Press(form, 0);
    Board::Click(form.Image1());
    Board::Click(form.Image1()); // the same title again: nothing new to hear
    std::vector<Listener::Heard> changes;
    for (const Listener::Heard &h : listener.Of(QAccessible::NameChanged)) {
        if (h.object == &form)
            changes.push_back(h);
    }
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes.front().name, QStringLiteral("You clicked 1 times"));

    // The next counted press brings the name back, and that is heard too.
    listener.heard.clear();
    Board::Press(form, Board::PartnerOf(form, 0));
    bool heardName = false;
    for (const Listener::Heard &h : listener.Of(QAccessible::NameChanged))
        heardName = heardName || (h.object == &form && h.name == QLatin1String("Parvex"));
    QVERIFY(heardName);
}

void TestAccessibility::pressActionWhereAClickIs_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("pressable");
    QTest::newRow("top left tile") << "tile 0" << true;
    QTest::newRow("bottom right tile") << "tile 35" << true;
    QTest::newRow("New Game") << "lblNewGame" << true;
    QTest::newRow("Exit") << "Label1" << true;
    QTest::newRow("icon") << "Image1" << true;
    QTest::newRow("footer") << "Label2" << false;
}

void TestAccessibility::pressActionWhereAClickIs()
{
    QFETCH(QString, control);
    QFETCH(bool, pressable);
    Game game;
    Form1 &form = game.form;
    QObject *object = control.startsWith(QLatin1String("tile "))
        ? static_cast<QObject *>(form.Picture1(control.mid(5).toInt()))
        : control == QLatin1String("lblNewGame") ? form.lblNewGame()
        : control == QLatin1String("Label1")     ? form.Label1()
        : control == QLatin1String("Image1")     ? form.Image1()
                                                 : form.Label2();
    QAccessibleActionInterface *actions = accessible(object)->actionInterface();
    const QStringList names = actions ? actions->actionNames() : QStringList();
    QCOMPARE(names.contains(QAccessibleActionInterface::pressAction()), pressable);
    if (pressable)
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
            QStringList { QStringLiteral("Space") });
}

namespace
{
enum class Target { FaceDown, FaceUp, DuringAFlip };
} // namespace

void TestAccessibility::tilePressActionDoesWhatSpaceDoes_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("a face-down tile") << int(Target::FaceDown);
    QTest::newRow("the open first tile of the turn") << int(Target::FaceUp);
    QTest::newRow("a tile while another turns up") << int(Target::DuringAFlip);
}

void TestAccessibility::tilePressActionDoesWhatSpaceDoes()
{
    QFETCH(int, target);
    Game game;
    Form1 &form = game.form;
    QVERIFY(ShowActive(form));
    // Focus on the icon: the action brings the focus back to the board, as Space needs it.
    TypeKey(form, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Image1()));

    const int a = 14;
    switch (Target(target)) {
    case Target::FaceDown:
        QVERIFY(Press(form.Picture1(a)));
        // Nothing has run yet: the caller has its reply before the turn plays.
        QCOMPARE(game.count(), 0);
        QVERIFY(Board::FaceDown(form.Picture1(a)));
        break;
    case Target::FaceUp:
        Board::Press(form, a);
        QVERIFY(Press(form.Picture1(a)));
        break;
    case Target::DuringAFlip:
        // The action comes while tile 0 turns up, pressed by the mouse.
        game.clock.OnSleep([&](int) {
            if (game.clock.Sleeps().size() == 10)
                Press(form.Picture1(a));
        });
        Board::Press(form, 0);
        game.clock.OnSleep({});
        break;
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(game.count(), 1);
    QCOMPARE(form.CursorIndex(), a);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&form));
    QVERIFY(form.Picture1(a)->Focused());
    QVERIFY(accessible(form.Picture1(a))->state().focused);
    if (Target(target) == Target::DuringAFlip) {
        QVERIFY(Board::FaceDown(form.Picture1(a)));
        QCOMPARE(game.player.RequestCount(FlipSound), 1);
    } else {
        QVERIFY(Board::FaceUp(form.Picture1(a)));
        QCOMPARE(form.Picture1(a)->Image(), Board::FaceUpPicture(game.number(a)));
        QCOMPARE(int(form.State().FirstIndex), a);
    }
}

void TestAccessibility::menuPressActionsActAsTheirClick()
{
    Game game;
    Form1 &form = game.form;
    QVERIFY(ShowActive(form));
    Board::Press(form, 0);

    QVERIFY(Press(form.Image1()));
    QCOMPARE(form.windowTitle(), QStringLiteral("Parvex"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form.windowTitle(), Board::CountTitle(1));

    QVERIFY(Press(form.lblNewGame()));
    QCOMPARE(Board::CountFaceUp(form), 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Board::CountFaceUp(form), 0);
    QCOMPARE(game.count(), 0);
    QCOMPARE(game.player.RequestCount(NewGameSound), 1);
    QCOMPARE(form.windowTitle(), QStringLiteral("Parvex"));
}

void TestAccessibility::cursorTileIsTheAccessibleFocus()
{
    Listener listener;
    Game game;
    Form1 &form = game.form;
    QVERIFY(ShowActive(form));
    QCoreApplication::sendPostedEvents();
    const auto lastFocus = [&] {
        const std::vector<Listener::Heard> focus = listener.Of(QAccessible::Focus);
        return focus.empty() ? nullptr : focus.back().object;
    };
    QCOMPARE(lastFocus(), static_cast<QObject *>(form.Picture1(0)));
    QVERIFY(accessible(form.Picture1(0))->state().focused);
    QCOMPARE(accessible(&form)->focusChild(), accessible(form.Picture1(0)));

    TypeKey(form, Qt::Key_Right);
    TypeKey(form, Qt::Key_Down);
    QCOMPARE(lastFocus(), static_cast<QObject *>(form.Picture1(7)));
    QCOMPARE(listener.Of(QAccessible::Focus).back().name, QStringLiteral("Row 2, column 2, face down"));
    for (int i = 0; i < TileCount; ++i)
        QCOMPARE(accessible(form.Picture1(i))->state().focused, i == 7);

    // Turned over under the cursor: its new name is heard.
    listener.heard.clear();
    TypeKey(form, Qt::Key_Space);
    bool heardNumber = false;
    for (const Listener::Heard &h : listener.Of(QAccessible::NameChanged)) {
        heardNumber = heardNumber
            || (h.object == form.Picture1(7)
                && h.name == QStringLiteral("Row 2, column 2, ") + form.Picture1(7)->Tag());
    }
    QVERIFY(heardNumber);

    // Away to a label and back round to the board.
    TypeKey(form, Qt::Key_Tab);
    QCOMPARE(lastFocus(), static_cast<QObject *>(form.lblNewGame()));
    QVERIFY(!accessible(form.Picture1(7))->state().focused);
    for (int i = 0; i < 3; ++i)
        TypeKey(form, Qt::Key_Tab);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(lastFocus(), static_cast<QObject *>(form.Picture1(7)));
}

void TestAccessibility::namesAgreeWithThePicturesAtEveryMoment()
{
    const QSet<QByteArray> withoutNumber = PicturesWithoutANumber();
    std::vector<QImage> faceUp(19); // by number, drawn before anything listens
    for (int number = 1; number <= 18; ++number)
        faceUp[std::size_t(number)] = Board::FaceUpPicture(number);
    Listener listener;
    Game game;
    Form1 &form = game.form;
    QVERIFY(ShowActive(form));

    // A tile's name holds its number exactly while its picture shows the number: not from the
    // edge-on frame of a reveal, where the tile turns face up, but once the number is drawn, and
    // no longer from the first frame of a flip back. An announcement names a number only while
    // that tile shows it.
    QStringList faults;
    const auto shows = [&](int i) {
        const QImage &image = form.Picture1(i)->Image();
        return !withoutNumber.contains(
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    };
    const auto check = [&](const char *when) {
        for (int i = 0; i < TileCount; ++i) {
            const Tile *tile = form.Picture1(i);
            const QString name = nameOf(form.Picture1(i));
            const bool numberShown = shows(i);
            const bool nameHasNumber = name.endsWith(QStringLiteral(", ") + tile->Tag());
            if (numberShown != nameHasNumber || (!numberShown && !FaceDownName.match(name).hasMatch())
                || (numberShown && tile->Image() != faceUp[std::size_t(tile->Tag().toInt())]))
                faults
                    << QStringLiteral("%1: tile %2 named \"%3\"").arg(QLatin1String(when)).arg(i).arg(name);
        }
    };
    int announced = 0;
    listener.onEvent = [&](const Listener::Heard &h) {
        check("at an event");
        if (h.type != QAccessible::ObjectShow || h.role != QAccessible::Notification)
            return;
        ++announced;
        for (const auto &[index, number] : NumbersIn(h.name)) {
            if (!shows(index) || form.Picture1(index)->Tag().toInt() != number)
                faults << QStringLiteral("announced \"%1\" while tile %2 shows no %3")
                              .arg(h.name)
                              .arg(index)
                              .arg(number);
        }
    };

    // A game by press actions, with arrows and Space typed inside the flips' event pumps.
    int pauses = 0;
    game.clock.OnSleep([&](int) {
        check("in a pause");
        if (++pauses % 7 == 0) {
            QCoreApplication::postEvent(
                &form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            QCoreApplication::postEvent(
                &form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        }
    });
    // Each round: the first face-down tile, one with another number, then the pair.
    for (int round = 0; round < 100 && Board::CountFaceUp(form) < TileCount && faults.isEmpty(); ++round) {
        int first = 0;
        while (Board::FaceUp(form.Picture1(first)))
            ++first;
        int other = -1;
        for (int j = 0; j < TileCount && other < 0; ++j) {
            if (Board::FaceDown(form.Picture1(j)) && form.Picture1(j)->Tag() != form.Picture1(first)->Tag())
                other = j;
        }
        for (int target : { first, other, first, Board::PartnerOf(form, first) }) {
            if (target < 0 || Board::FaceUp(form.Picture1(target)))
                continue;
            QVERIFY(Press(form.Picture1(target)));
            QCoreApplication::sendPostedEvents();
        }
    }
    game.clock.OnSleep({});
    listener.onEvent = {};
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1Char('\n'))));
    QCOMPARE(Board::CountFaceUp(form), TileCount);
    QCOMPARE(form.windowTitle(), Board::CountTitle(game.count()));
    QVERIFY(!listener.Of(QAccessible::NameChanged).empty());
    QVERIFY(announced >= TileCount);
}

namespace
{
enum class Way { Mouse, Key, PressAction };
} // namespace

void TestAccessibility::revealIsAnnouncedOnceItsNumberIsDrawn_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("by the mouse") << int(Way::Mouse);
    QTest::newRow("by Space") << int(Way::Key);
    QTest::newRow("by the press action") << int(Way::PressAction);
}

void TestAccessibility::revealIsAnnouncedOnceItsNumberIsDrawn()
{
    QFETCH(int, way);
    Listener listener;
    Game game;
    Form1 &form = game.form;
    QVERIFY(ShowActive(form));
    QCoreApplication::sendPostedEvents();
    const int a = 8; // row 2, column 3
    const QString said = QStringLiteral("Row 2, column 3, %1").arg(game.number(a));
    const QImage withNumber = Board::FaceUpPicture(game.number(a));

    // What the tile shows at each announcement, and at each frame whether one was made.
    std::vector<QImage> shownAtAnnouncement;
    int framesWithTheNumber = 0;
    int announcementsBefore = 0;
    listener.onEvent = [&](const Listener::Heard &h) {
        if (h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification && h.name == said)
            shownAtAnnouncement.push_back(form.Picture1(a)->Image());
    };
    game.clock.OnPresent([&](QWindow *) {
        if (form.Picture1(a)->Image() == withNumber) {
            if (framesWithTheNumber++ == 0)
                announcementsBefore = int(shownAtAnnouncement.size());
        }
    });
    listener.heard.clear();
    switch (Way(way)) {
    case Way::Mouse:
        Board::Press(form, a);
        break;
    case Way::Key:
        for (int i = 0; i < 2; ++i)
            TypeKey(form, Qt::Key_Right);
        TypeKey(form, Qt::Key_Down);
        listener.heard.clear();
        TypeKey(form, Qt::Key_Space);
        break;
    case Way::PressAction:
        QVERIFY(Press(form.Picture1(a)));
        QCoreApplication::sendPostedEvents();
        break;
    }
    QCoreApplication::sendPostedEvents();
    game.clock.OnPresent({});
    listener.onEvent = {};

    QVERIFY(Board::FaceUp(form.Picture1(a)));
    QCOMPARE(listener.Announcements(), QStringList { said });
    QCOMPARE(shownAtAnnouncement.size(), std::size_t(1));
    QCOMPARE(shownAtAnnouncement.front(), withNumber);
    // Made as the number is drawn, before the pump that puts it on the screen: spoken as it
    // shows, not a frame or more later.
    QVERIFY(framesWithTheNumber > 0);
    QCOMPARE(announcementsBefore, 1);
}

void TestAccessibility::pairTurningBackIsAnnouncedOnceDown()
{
    Listener listener;
    Game game;
    Form1 &form = game.form;
    const int a = 0;
    const int b = Board::OtherNumberThan(form, a);
    QVERIFY(b > a);
    Board::Press(form, a);
    QCoreApplication::sendPostedEvents();

    std::vector<std::pair<QImage, QImage>> shown;
    listener.onEvent = [&](const Listener::Heard &h) {
        if (h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification)
            shown.emplace_back(form.Picture1(a)->Image(), form.Picture1(b)->Image());
    };
    listener.heard.clear();
    Board::Press(form, b);
    QCoreApplication::sendPostedEvents();
    listener.onEvent = {};

    const QString bName = QStringLiteral("Row %1, column %2").arg(b / 6 + 1).arg(b % 6 + 1);
    const QStringList expected { bName + QStringLiteral(", %1").arg(game.number(b)),
        bName + QStringLiteral(", face down"), QStringLiteral("Row 1, column 1, face down") };
    QCOMPARE(listener.Announcements(), expected);
    QCOMPARE(shown.size(), std::size_t(3));
    QCOMPARE(shown[1].second, Board::FaceDownPicture());
    QCOMPARE(shown[2].first, Board::FaceDownPicture());
    QCOMPARE(shown[2].second, Board::FaceDownPicture());
}

void TestAccessibility::everyNewTitleIsAnnounced()
{
    Listener listener;
    Game game;
    Form1 &form = game.form;
    Board::Press(form, 0);
    QCoreApplication::sendPostedEvents();

    listener.heard.clear();
    Board::Click(form.Image1());
    Board::Click(form.Image1()); // the same title again
    QCoreApplication::sendPostedEvents();
    QCOMPARE(listener.Announcements(), QStringList { Board::CountTitle(1) });

    // The next press brings the program's name back: that is spoken before the number.
    listener.heard.clear();
    const int partner = Board::PartnerOf(form, 0);
    Board::Press(form, partner);
    QCoreApplication::sendPostedEvents();
    const QStringList afterPress = listener.Announcements();
    QCOMPARE(afterPress.size(), 2);
    QCOMPARE(afterPress.front(), QStringLiteral("Parvex"));

    // The win's title is spoken after the last pair's number.
    Board::PlayPerfectGame(form);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form.windowTitle(), Board::CountTitle(TileCount));
    QCOMPARE(listener.Announcements().constLast(), Board::CountTitle(TileCount));
}

void TestAccessibility::frameIsTheWindowAroundTheBoard()
{
    Game game;
    Form1 &form = game.form;
    WindowFrame frame(form);
    QAccessibleInterface *window = accessible(&frame);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Parvex"));
    // The client is the frame's child, unnamed, no longer a window; the tiles are its own.
    QCOMPARE(window->childCount(), 1);
    QAccessibleInterface *client = window->child(0);
    QCOMPARE(client, accessible(&form));
    QCOMPARE(client->role(), QAccessible::Client);
    QVERIFY(client->text(QAccessible::Name).isEmpty());
    QAccessibleInterface *tile = accessible(form.Picture1(7));
    QCOMPARE(tile->parent(), client);
    QCOMPARE(client->parent(), window);
    QCOMPARE(window->parent()->role(), QAccessible::Application);

    // The frame's name follows the title, and it tells of the change; so does an announcement.
    Listener listener;
    Board::Press(form, 0);
    Board::Click(form.Image1());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window->text(QAccessible::Name), Board::CountTitle(1));
    bool frameTold = false;
    for (const Listener::Heard &h : listener.Of(QAccessible::NameChanged)) {
        frameTold = frameTold || (h.object == &frame && h.name == Board::CountTitle(1));
        QVERIFY(h.object != &form);
    }
    QVERIFY(frameTold);
    QCOMPARE(listener.Announcements().constLast(), Board::CountTitle(1));

    // Shown and given the keyboard, the frame's focus is the tile under the cursor.
    frame.show();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    TypeKey(form, Qt::Key_Right);
    QTRY_COMPARE(window->focusChild(), accessible(form.Picture1(1)));
    QCOMPARE(listener.Of(QAccessible::Focus).back().object, static_cast<QObject *>(form.Picture1(1)));
}

void TestAccessibility::onlyTilesTurningUpOrBackChangeAvailability()
{
    Listener listener;
    Game game;
    Form1 &form = game.form;
    const int a = 0;
    const int b = Board::OtherNumberThan(form, a);
    Board::Press(form, a);
    Board::Press(form, b);
    Board::Press(form, a);
    Board::Press(form, Board::PartnerOf(form, a));
    QSet<QObject *> changed;
    for (const Listener::Heard &h : listener.Of(QAccessible::StateChanged))
        changed.insert(h.object);
    const QSet<QObject *> turned { form.Picture1(a), form.Picture1(b),
        form.Picture1(Board::PartnerOf(form, a)) };
    QCOMPARE(changed, turned);
    // Available exactly while no number shows: the found pair is not, the rest are.
    for (int i = 0; i < TileCount; ++i)
        QCOMPARE(accessible(form.Picture1(i))->state().disabled, Board::FaceUp(form.Picture1(i)));
}

void TestAccessibility::pauseAnswersOnlyQueuedCallsWhileAReaderListens_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("a reader listens") << true;
    QTest::newRow("no reader") << false;
}

void TestAccessibility::pauseAnswersOnlyQueuedCallsWhileAReaderListens()
{
    QFETCH(bool, listening);
    std::optional<Listener> listener;
    if (listening)
        listener.emplace();
    QWidget target;
    bool called = false;
    // A queued call is how Qt's bridge hands the program a reader's question.
    QMetaObject::invokeMethod(
        &target, [&] { called = true; }, Qt::QueuedConnection);
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    QElapsedTimer timer;
    timer.start();
    Sleep(30); // the real pause: no clock put in its place
    QVERIFY(timer.elapsed() >= 30);
    QCOMPARE(called, listening);
    // The key waits for the next event pump, reader or not.
    int keys = 0;
    struct KeyCounter : QObject {
        int *keys;
        bool eventFilter(QObject *, QEvent *event) override
        {
            *keys += event->type() == QEvent::KeyPress;
            return false;
        }
    } counter;
    counter.keys = &keys;
    target.installEventFilter(&counter);
    QCoreApplication::sendPostedEvents(&target, QEvent::KeyPress);
    QCOMPARE(keys, 1);
    QCoreApplication::sendPostedEvents();
    QVERIFY(called);
}

namespace
{
QStringList heard;
void hear(QtMsgType, const QMessageLogContext &, const QString &message)
{
    heard.append(message);
}
} // namespace

void TestAccessibility::lateKeyAnswerWarningIsDroppedAndNothingElse()
{
    heard.clear();
    const QtMessageHandler before = qInstallMessageHandler(hear);
    QuietLateKeyAnswers(); // passes on to hear()
    qWarning() << "QSpiApplication::keyEventError "
               << "org.freedesktop.DBus.Error.NoReply";
    qWarning("parvex: a warning of the program's own");
    qInfo("QSpiApplication::keyEventError, said as information");
    qInstallMessageHandler(before);
    QCOMPARE(heard,
        QStringList({ QStringLiteral("parvex: a warning of the program's own"),
            QStringLiteral("QSpiApplication::keyEventError, said as information") }));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
