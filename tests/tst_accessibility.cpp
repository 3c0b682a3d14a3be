// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/label.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/game.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QTest>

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
} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    game.clock.OnSleep([&](int) {
        if (bWhileUp.isEmpty() && Board::FaceUp(form.Picture1(b)))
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

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
