// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The four effects as the program carries them: their file format, and that they sound.

#include "support/sound_samples.h"

#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace SoundSamples;

class TestSoundFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isMonoPcmAt22050HzWithExactSampleCount_data();
    void isMonoPcmAt22050HzWithExactSampleCount();
    void isAudibleAndUnclipped_data();
    void isAudibleAndUnclipped();
    void fadesInAndOutFromSilence_data();
    void fadesInAndOutFromSilence();

private:
    static void addEffects();
};

void TestSoundFiles::addEffects()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("sampleBytes");
    QTest::addColumn<bool>("hasFact");
    QTest::newRow("1 flip") << 1 << 3072 << true;
    QTest::newRow("2 flip back") << 2 << 6144 << false;
    QTest::newRow("3 new game") << 3 << 1851 << true;
    QTest::newRow("4 win") << 4 << 19440 << true;
}

void TestSoundFiles::isMonoPcmAt22050HzWithExactSampleCount_data()
{
    addEffects();
}

// Catches another format, rate or length, a missing or stray fact chunk, a wrong RIFF size or pad.
void TestSoundFiles::isMonoPcmAt22050HzWithExactSampleCount()
{
    QFETCH(int, effect);
    QFETCH(int, sampleBytes);
    QFETCH(bool, hasFact);

    const QByteArray wave = Resource(effect);
    QCOMPARE(wave.left(4), QByteArray("RIFF"));
    QCOMPARE(qFromLittleEndian<quint32>(wave.constData() + 4), quint32(wave.size() - 8));
    QCOMPARE(wave.mid(8, 4), QByteArray("WAVE"));

    const std::vector<Chunk> chunks = Chunks(wave);
    QList<QByteArray> ids;
    for (const Chunk &chunk : chunks)
        ids.append(chunk.id);
    const QList<QByteArray> expectedIds
        = hasFact ? QList<QByteArray> { "fmt ", "fact", "data" } : QList<QByteArray> { "fmt ", "data" };
    QCOMPARE(ids, expectedIds);
    const qsizetype padded = sampleBytes + (sampleBytes & 1);
    QCOMPARE(wave.size(), 12 + 8 + 16 + (hasFact ? 8 + 4 : 0) + 8 + padded);

    const QByteArray fmt = chunks.front().body;
    QCOMPARE(fmt.size(), 16);
    QCOMPARE(qFromLittleEndian<quint16>(fmt.constData() + 0), quint16(1)); // uncompressed PCM
    QCOMPARE(qFromLittleEndian<quint16>(fmt.constData() + 2), quint16(1)); // channels
    QCOMPARE(qFromLittleEndian<quint32>(fmt.constData() + 4), quint32(22050)); // samples a second
    QCOMPARE(qFromLittleEndian<quint32>(fmt.constData() + 8), quint32(22050)); // bytes a second
    QCOMPARE(qFromLittleEndian<quint16>(fmt.constData() + 12), quint16(1)); // bytes a frame
    QCOMPARE(qFromLittleEndian<quint16>(fmt.constData() + 14), quint16(8)); // bits a sample

    if (hasFact) {
        QCOMPARE(chunks[1].body.size(), 4);
        QCOMPARE(qFromLittleEndian<quint32>(chunks[1].body.constData()), quint32(sampleBytes));
    }
    QCOMPARE(chunks.back().body.size(), sampleBytes);
}

void TestSoundFiles::isAudibleAndUnclipped_data()
{
    addEffects();
}

// Catches an effect made too quiet to hear or silent, and one driven into the rails.
void TestSoundFiles::isAudibleAndUnclipped()
{
    QFETCH(int, effect);

    const QByteArray samples = Samples(effect);
    QVERIFY(!samples.isEmpty());
    double sumOfSquares = 0;
    int peak = 0;
    int atTheRails = 0;
    for (char c : samples) {
        const int u = static_cast<unsigned char>(c);
        const int s = u - 128;
        sumOfSquares += double(s) * s;
        peak = std::max(peak, std::abs(s));
        atTheRails += (u == 0 || u == 255);
    }
    const double rms = std::sqrt(sumOfSquares / samples.size()) / 128;
    QVERIFY2(rms >= 0.1, qPrintable(QStringLiteral("RMS %1 of full scale, below -20 dBFS").arg(rms)));
    QVERIFY2(peak >= 64, qPrintable(QStringLiteral("peak %1 of 127").arg(peak)));
    QCOMPARE(atTheRails, 0);
}

void TestSoundFiles::fadesInAndOutFromSilence_data()
{
    addEffects();
}

// Catches an effect that starts or stops abruptly (a click) instead of fading from and to silence.
void TestSoundFiles::fadesInAndOutFromSilence()
{
    QFETCH(int, effect);
    constexpr int Millisecond = 22; // samples at 22,050 Hz

    const QByteArray samples = Samples(effect);
    QVERIFY(samples.size() > 2 * Millisecond);
    auto at = [&](qsizetype i) { return int(static_cast<unsigned char>(samples[i])) - 128; };
    int peak = 0;
    for (qsizetype i = 0; i < samples.size(); ++i)
        peak = std::max(peak, std::abs(at(i)));

    QVERIFY2(std::abs(at(0)) <= 1, "first sample");
    QVERIFY2(std::abs(at(samples.size() - 1)) <= 1, "last sample");
    for (qsizetype i = 0; i < Millisecond; ++i) {
        QVERIFY2(std::abs(at(i)) <= peak / 4, qPrintable(QStringLiteral("sample %1 of the start").arg(i)));
        const qsizetype j = samples.size() - 1 - i;
        QVERIFY2(std::abs(at(j)) <= peak / 4, qPrintable(QStringLiteral("sample %1 of the end").arg(j)));
    }
}

QTEST_GUILESS_MAIN(TestSoundFiles)
#include "tst_sound_files.moc"
