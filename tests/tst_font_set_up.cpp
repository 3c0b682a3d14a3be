// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/font_set_up.h"
#include "platform/fonts.h"
#include "platform/label.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

namespace
{
qsizetype threadsOfThisProcess()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}
} // namespace

class TestFontSetUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, so that the set-up is the first in this process to read the font configuration,
    // as it is in the program.
    void windowBuiltMeanwhileGetsTheProgramsFace();
    void threadEndsWithTheSetUp_data();
    void threadEndsWithTheSetUp();
};

// Catches a set-up that leaves the window with another face or size than the program asks for,
// or that breaks when the window's fonts are made while its thread still works.
void TestFontSetUp::windowBuiltMeanwhileGetsTheProgramsFace()
{
    FontSetUp fonts;
    Form1 form;
    form.show();
    fonts.Wait();

    const QString expectedFace = QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))
        ? QStringLiteral("MS Sans Serif")
        : QStringLiteral("Liberation Sans");
    for (Label *label : { form.lblNewGame(), form.Label1(), form.Label2() }) {
        const QFontInfo info(label->font());
        QCOMPARE(info.family(), expectedFace);
        QCOMPARE(info.pixelSize(), 11);
        QVERIFY(info.bold());
    }
    const QFontInfo tileInfo(SansSerifFont(13.5, true));
    QCOMPARE(tileInfo.family(), expectedFace);
    QCOMPARE(tileInfo.pixelSize(), 18);
}

void TestFontSetUp::threadEndsWithTheSetUp_data()
{
    QTest::addColumn<int>("waits");
    QTest::newRow("left to end") << 0;
    QTest::newRow("waited for") << 1;
    QTest::newRow("waited for twice") << 2;
}

// Catches a set-up whose thread outlives it (left running, the program would be terminated;
// let go, it would still run).
void TestFontSetUp::threadEndsWithTheSetUp()
{
    QFETCH(int, waits);
    const qsizetype threadsBefore = threadsOfThisProcess();
    {
        FontSetUp fonts;
        for (int i = 0; i < waits; ++i)
            fonts.Wait();
    }
    QCOMPARE(threadsOfThisProcess(), threadsBefore);
}

QTEST_MAIN(TestFontSetUp)
#include "tst_font_set_up.moc"
