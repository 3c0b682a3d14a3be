// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/random.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/images.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <array>
#include <cmath>

namespace
{
// Puts a seed function in place for as long as it lives.
class Seeds
{
public:
    explicit Seeds(SeedFunction seed)
        : m_previous(SetSeedFunction(std::move(seed)))
    {
    }
    ~Seeds() { SetSeedFunction(std::move(m_previous)); }
    Seeds(const Seeds &) = delete;
    Seeds &operator=(const Seeds &) = delete;

private:
    SeedFunction m_previous;
};

QStringList tagsOf(const Form1 &form)
{
    QStringList tags;
    for (int i = 0; i <= form.Picture1UBound(); ++i)
        tags << form.Picture1(i)->Tag();
    return tags;
}

// Empty when the tags are a proper deal, otherwise what is wrong with them.
QString dealFault(const Form1 &form)
{
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]?$"));
    std::array<int, 19> count {};
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        const QString tag = form.Picture1(i)->Tag();
        if (!number.match(tag).hasMatch() || tag.toInt() > 18)
            return QStringLiteral("tile %1 has the tag \"%2\"").arg(i).arg(tag);
        if (form.State().Cells[std::size_t(i)] != tag.toInt())
            return QStringLiteral("tile %1: tag %2, cell %3")
                .arg(i)
                .arg(tag)
                .arg(form.State().Cells[std::size_t(i)]);
        ++count[std::size_t(tag.toInt())];
    }
    for (int value = 1; value <= 18; ++value) {
        if (count[std::size_t(value)] != 2)
            return QStringLiteral("%1 is on %2 tiles").arg(value).arg(count[std::size_t(value)]);
    }
    return {};
}
} // namespace

class TestDeal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyNumberLiesOnExactlyTwoTiles();
    void cornersAreFilledLastOnAverage();
    void everyDealReseeds();
    void backToBackDealsDiffer();
    void dealShowsFaceDownDisksOnBlackAndZeroesTheCount();
};

// Catches a deal that loses or doubles a number, leaves a tile empty or "0", or writes tags
// that are not the plain decimal numbers.
void TestDeal::everyNumberLiesOnExactlyTwoTiles()
{
    RecordingPlayer player;
    Form1 form;
    QVERIFY2(dealFault(form).isEmpty(), qPrintable(dealFault(form)));

    std::uint64_t next = 1;
    const Seeds seeds([&next] { return next++; });
    for (int deal = 0; deal < 300; ++deal) {
        form.lblNewGame_Click();
        QVERIFY2(
            dealFault(form).isEmpty(), qPrintable(QStringLiteral("deal %1: ").arg(deal) + dealFault(form)));
        QCOMPARE(form.State().LastIndex, std::uint8_t(35));
        QCOMPARE(form.State().PairValue, std::uint8_t(18));
        QCOMPARE(form.State().PairToggle, Flag(0));
    }
}

// Catches a draw that is not r x 35 rounded: positions 0 and 35 come up half as often per
// draw, so they are filled later and hold higher numbers. Over 1000 deals a position's mean
// number wanders by about 0.17 around 9.5; the corners sit about 3 above the rest.
void TestDeal::cornersAreFilledLastOnAverage()
{
    constexpr int Deals = 1000;
    RecordingPlayer player;
    std::uint64_t next = 20240601;
    const Seeds seeds([&next] { return next++; });
    Form1 form;
    std::array<double, 36> sum {};
    for (int deal = 0; deal < Deals; ++deal) {
        form.lblNewGame_Click();
        for (int i = 0; i <= 35; ++i)
            sum[std::size_t(i)] += form.Picture1(i)->Tag().toInt();
    }
    double middle = 0;
    for (int i = 1; i <= 34; ++i)
        middle += sum[std::size_t(i)] / Deals;
    middle /= 34;

    const QString means = QStringLiteral("position 0: %1, 35: %2, 1 to 34: %3")
                              .arg(sum[0] / Deals)
                              .arg(sum[35] / Deals)
                              .arg(middle);
    QVERIFY2(sum[0] / Deals > middle + 1.5, qPrintable(means));
    QVERIFY2(sum[35] / Deals > middle + 1.5, qPrintable(means));
    for (int i = 1; i <= 34; ++i) {
        QVERIFY2(std::abs(sum[std::size_t(i)] / Deals - middle) < 1.0,
            qPrintable(QStringLiteral("position %1: %2; ").arg(i).arg(sum[std::size_t(i)] / Deals) + means));
    }
}

// Catches a deal that carries on the previous sequence of draws instead of reseeding first,
// at start and at every new game.
void TestDeal::everyDealReseeds()
{
    RecordingPlayer player;
    int reseeds = 0;
    const Seeds seeds([&reseeds] {
        ++reseeds;
        return std::uint64_t(77);
    });
    Form1 form;
    QCOMPARE(reseeds, 1);
    const QStringList first = tagsOf(form);
    form.lblNewGame_Click();
    QCOMPARE(reseeds, 2);
    QCOMPARE(tagsOf(form), first);
    form.lblNewGame_Click();
    QCOMPARE(reseeds, 3);
    QCOMPARE(tagsOf(form), first);

    Form1 other;
    QCOMPARE(tagsOf(other), first);
}

// Catches a reseed from a clock too coarse for a fast double "New Game": deals made one right
// after the other must still differ, and so must reseeds a tenth of a millisecond apart.
void TestDeal::backToBackDealsDiffer()
{
    RecordingPlayer player;
    Form1 form;
    QStringList previous = tagsOf(form);
    for (int deal = 0; deal < 50; ++deal) {
        form.lblNewGame_Click();
        const QStringList tags = tagsOf(form);
        QVERIFY2(tags != previous, qPrintable(QStringLiteral("deal %1 repeats the one before").arg(deal)));
        previous = tags;
    }

    // Two windows opened one after the other deal differently too.
    Form1 first;
    Form1 second;
    QVERIFY(tagsOf(first) != tagsOf(second));

    // The reseed itself, many times within a few milliseconds.
    QSet<double> firstDraws;
    for (int reseed = 0; reseed < 50; ++reseed) {
        Randomize();
        firstDraws.insert(Rnd());
    }
    QCOMPARE(firstDraws.size(), 50);
}

// Catches a deal that leaves a number or a face-up disk from the game before, the dark grey
// background, or the old count.
void TestDeal::dealShowsFaceDownDisksOnBlackAndZeroesTheCount()
{
    FakeClock clock;
    RecordingPlayer player;
    Tile reference(0);
    reference.DrawFullDisk();

    Form1 form;
    for (int i = 0; i <= 35; ++i)
        QVERIFY2(form.Picture1(i)->Image() == reference.Image(), qPrintable(QString::number(i)));
    QCOMPARE(form.BackColor(), OleColor(0));
    QCOMPARE(form.State().ClickCount, std::int16_t(0));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Board::Press(form, 0);
    QCOMPARE(form.State().ClickCount, std::int16_t(1));
    QVERIFY(form.Picture1(0)->Image() != reference.Image());

    form.lblNewGame_Click();
    QCOMPARE(form.State().ClickCount, std::int16_t(0));
    QCOMPARE(form.BackColor(), OleColor(0));
    for (int i = 0; i <= 35; ++i) {
        QVERIFY(Board::FaceDown(form.Picture1(i)));
        QVERIFY2(form.Picture1(i)->Image() == reference.Image(), qPrintable(QString::number(i)));
    }
    const QImage shown = Images::Grab(&form);
    QCOMPARE(shown.pixel(68, 40), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(16 + 25, 16 + 25), qRgb(0, 0, 255));
    QCOMPARE(shown.pixel(16, 16 + 24), qRgb(0, 0, 192));
}

QTEST_MAIN(TestDeal)
#include "tst_deal.moc"
