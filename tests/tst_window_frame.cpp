// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The frame the program draws around its window on Wayland, here around a stand-in client on
// the offscreen platform. On weston itself it is tested with the built program
// (e2e_window, e2e_window_weston).

#include "platform/window_frame_wayland.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTest>

namespace
{
// A client that counts the closes it is asked for and takes them or not.
class Client : public QWidget
{
public:
    bool refuses = false;
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->setAccepted(!refuses);
    }
};

constexpr QSize ClientSize { 361, 403 };
constexpr QPoint CloseButton { 361 + 6 - 8 - 9, 15 }; // in the frame
constexpr QPoint MinimiseButton { 361 + 6 - 8 - 18 - 5 - 9, 15 };
} // namespace

class TestWindowFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientSitsInsideTheBorderAtItsSize();
    void titleChangesRedrawTheBar();
    void closeButtonClosesTheClient_data();
    void closeButtonClosesTheClient();
    void closeRequestGoesToTheClient_data();
    void closeRequestGoesToTheClient();
};

// Catches a client moved or resized by its frame, or a frame of a size that does not hold it.
void TestWindowFrame::clientSitsInsideTheBorderAtItsSize()
{
    Client client;
    client.setFixedSize(ClientSize);
    WindowFrame frame(client);
    QCOMPARE(client.parentWidget(), &frame);
    QCOMPARE(client.geometry(), QRect(QPoint(WindowFrame::Border, WindowFrame::TitleBarHeight), ClientSize));
    QCOMPARE(frame.size(),
        ClientSize + QSize(2 * WindowFrame::Border, WindowFrame::TitleBarHeight + WindowFrame::Border));
    QCOMPARE(frame.minimumSize(), frame.maximumSize());
}

// Catches a bar that keeps the old title: the window system's title and the bar's pixels
// follow each change of the client's title.
void TestWindowFrame::titleChangesRedrawTheBar()
{
    Client client;
    client.setFixedSize(ClientSize);
    client.setWindowTitle(QStringLiteral("Parvex"));
    WindowFrame frame(client);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // What the window last sent to the screen, not a fresh rendering.
    const auto bar = [&] {
        return frame.screen()
            ->grabWindow(frame.winId(), 0, 0, frame.width(), WindowFrame::TitleBarHeight)
            .toImage();
    };
    QTRY_VERIFY(!bar().isNull());
    const QImage before = bar();

    client.setWindowTitle(QStringLiteral("You clicked 36 times"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("You clicked 36 times"));
    QTRY_VERIFY(bar() != before);
    client.setWindowTitle(QStringLiteral("Parvex"));
    QTRY_COMPARE(bar(), before);
}

void TestWindowFrame::closeButtonClosesTheClient_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("closes");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("click on close") << CloseButton << CloseButton << 1 << false;
    QTest::newRow("pressed on close, let go on the bar") << CloseButton << QPoint(100, 15) << 0 << false;
    QTest::newRow("pressed on the bar, let go on close") << QPoint(100, 15) << CloseButton << 0 << false;
    QTest::newRow("click on minimise") << MinimiseButton << MinimiseButton << 0 << true;
}

// Catches a close button that misses the client, or that closes on a press that did not begin
// and end on it, and a minimise button that closes, or that does not minimise.
void TestWindowFrame::closeButtonClosesTheClient()
{
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, closes);
    QFETCH(bool, minimised);
    Client client;
    client.setFixedSize(ClientSize);
    WindowFrame frame(client);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::mousePress(&frame, Qt::LeftButton, {}, pressAt);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, releaseAt);
    QCOMPARE(client.closes, closes);
    QCOMPARE(frame.windowState().testFlag(Qt::WindowMinimized), minimised);
}

void TestWindowFrame::closeRequestGoesToTheClient_data()
{
    QTest::addColumn<bool>("refuses");
    QTest::newRow("client takes it") << false;
    QTest::newRow("client refuses") << true;
}

// Catches a close that the compositor asks for and that closes the frame behind the client's
// back, leaving the program running without a window.
void TestWindowFrame::closeRequestGoesToTheClient()
{
    QFETCH(bool, refuses);
    Client client;
    client.refuses = refuses;
    client.setFixedSize(ClientSize);
    WindowFrame frame(client);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.close(), !refuses);
    QCOMPARE(client.closes, 1);
    QCOMPARE(frame.isVisible(), refuses);
}

QTEST_MAIN(TestWindowFrame)

#include "tst_window_frame.moc"
