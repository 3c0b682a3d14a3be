// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the sound tests share: the effects as the program carries them, and a way to find an
// effect's samples in what the mixer or the device put out.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdlib>
#include <utility>
#include <vector>

namespace SoundSamples
{

// The file image of effect n as built into the program.
inline QByteArray Resource(int effect)
{
    QFile file(QStringLiteral(":/ATM_SOUND/%1").arg(effect));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Chunk {
    QByteArray id;
    QByteArray body;
};

// The chunks after "RIFF" size "WAVE", in file order; a chunk that overruns the file ends it.
inline std::vector<Chunk> Chunks(const QByteArray &wave)
{
    std::vector<Chunk> chunks;
    qsizetype at = 12;
    while (at + 8 <= wave.size()) {
        const quint32 size = qFromLittleEndian<quint32>(wave.constData() + at + 4);
        if (at + 8 + qsizetype(size) > wave.size())
            break;
        chunks.push_back({ wave.mid(at, 4), wave.mid(at + 8, size) });
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The 8-bit unsigned samples of effect n (128 is silence).
inline QByteArray Samples(int effect)
{
    for (const Chunk &chunk : Chunks(Resource(effect))) {
        if (chunk.id == "data")
            return chunk.body;
    }
    return {};
}

// Effect n as the mixer puts it out on a 16-bit device: each 8-bit step is 256.
inline std::vector<int> AsSigned16(int effect)
{
    std::vector<int> out;
    for (char c : Samples(effect))
        out.push_back((int(static_cast<unsigned char>(c)) - 128) * 256);
    return out;
}

// Half an 8-bit step: closer than this, a 16-bit sample is the 8-bit one it came from.
constexpr int Tolerance = 128;

inline bool Sounds(int sample)
{
    return std::abs(sample) > Tolerance;
}

// How many samples of silence effect n begins with.
inline qsizetype Lead(int effect)
{
    const std::vector<int> expected = AsSigned16(effect);
    qsizetype lead = 0;
    while (lead < qsizetype(expected.size()) && !Sounds(expected[lead]))
        ++lead;
    return lead;
}

// Where effect n begins if the first sound in stream at or after from is effect n, sample for
// sample to its end; otherwise -1. The effect is aligned on its first sounding sample.
inline qsizetype Find(const std::vector<int> &stream, int effect, qsizetype from = 0)
{
    const std::vector<int> expected = AsSigned16(effect);
    const qsizetype lead = Lead(effect);
    for (qsizetype i = from; i < qsizetype(stream.size()); ++i) {
        if (!Sounds(stream[i]))
            continue;
        const qsizetype start = i - lead;
        if (start < 0 || start + qsizetype(expected.size()) > qsizetype(stream.size()))
            return -1;
        for (qsizetype k = 0; k < qsizetype(expected.size()); ++k) {
            if (std::abs(stream[start + k] - expected[k]) > Tolerance)
                return -1;
        }
        return start;
    }
    return -1;
}

// How many samples at the start of stream (from from on) follow effect n before it departs
// from it: the part of an effect that sounded before it was cut.
inline qsizetype MatchingPrefix(const std::vector<int> &stream, int effect, qsizetype from)
{
    const std::vector<int> expected = AsSigned16(effect);
    qsizetype k = 0;
    while (k < qsizetype(expected.size()) && from + k < qsizetype(stream.size())
        && std::abs(stream[from + k] - expected[k]) <= Tolerance)
        ++k;
    return k;
}

// The first and one past the last sounding sample in [from, to).
inline std::pair<qsizetype, qsizetype> SoundingSpan(
    const std::vector<int> &stream, qsizetype from, qsizetype to)
{
    qsizetype first = -1, last = -1;
    for (qsizetype i = from; i < to && i < qsizetype(stream.size()); ++i) {
        if (Sounds(stream[i])) {
            if (first < 0)
                first = i;
            last = i + 1;
        }
    }
    return { first, last };
}

// An effect found in what a sound server played.
struct Heard {
    int effect = 0;
    qsizetype start = -1; // where it begins, its leading silence included; -1: not found
    qsizetype end = -1; // one past its last sample
    qsizetype inserted = 0; // samples of silence the server put in between (see below)
    qsizetype dropped = 0; // samples of the effect that the server played as silence
};

// The longest run of silence that a server may play in place of samples that came late:
// PipeWire's largest period at 22,050 Hz.
constexpr qsizetype LongestDropout = 2048;

// Like Find, for what a sound server played: a server that finds a client late plays silence
// (exact zeros) meanwhile and then goes on where the client left off, so the effect may come
// with such silence in between. Every sample of the effect must still be there, in order.
// With dropouts allowed, such silence may also stand in place of the samples that came late
// (PipeWire keeps its timeline and drops them, all or some): after a run of zeros at most
// LongestDropout long, the effect goes on where it left off or up to that many samples later.
inline Heard FindAllowingGaps(
    const std::vector<int> &stream, int effect, qsizetype from = 0, bool allowDropouts = false)
{
    const std::vector<int> expected = AsSigned16(effect);
    const qsizetype lead = Lead(effect);
    const qsizetype size = qsizetype(stream.size());
    const qsizetype length = qsizetype(expected.size());
    auto matches = [&](qsizetype i, qsizetype k) { return std::abs(stream[i] - expected[k]) <= Tolerance; };
    // Whether the effect goes on from k at i, as far as a few samples tell: up to the end of
    // the stream so far, or to another run of silence.
    auto goesOn = [&](qsizetype i, qsizetype k) {
        for (qsizetype n = 0; n < 16 && k + n < length && i + n < size; ++n) {
            if (!matches(i + n, k + n))
                return stream[i + n] == 0 && n > 0;
        }
        return true;
    };
    qsizetype i = from;
    while (i < size && !Sounds(stream[i]))
        ++i;
    if (i >= size || i - lead < 0)
        return {};
    Heard heard { effect, i - lead, -1, 0, 0 };
    qsizetype k = lead;
    while (k < length) {
        if (i >= size)
            return {};
        if (matches(i, k)) {
            ++k;
            ++i;
            continue;
        }
        if (stream[i] != 0)
            return {};
        qsizetype zeros = 0;
        while (i + zeros < size && stream[i + zeros] == 0)
            ++zeros;
        if (i + zeros >= size)
            return {}; // not there whole yet
        const qsizetype mostDropped = allowDropouts && zeros <= LongestDropout ? zeros : 0;
        qsizetype dropped = 0;
        while (dropped <= mostDropped && k + dropped < length && !goesOn(i + zeros, k + dropped))
            ++dropped;
        if (k + dropped >= length && dropped <= mostDropped) {
            heard.dropped += length - k; // its end played as silence
            heard.end = i + length - k;
            return heard;
        }
        if (dropped > mostDropped)
            return {};
        heard.inserted += zeros - dropped;
        heard.dropped += dropped;
        k += dropped;
        i += zeros;
    }
    heard.end = i;
    return heard;
}

// The effects among candidates that a server played from from on, in order, each found by
// FindAllowingGaps at the next sound after the one before. A sound that is none of them ends
// the list with an entry of effect 0 where it begins.
inline std::vector<Heard> EffectsIn(
    const std::vector<int> &stream, const std::vector<int> &candidates, qsizetype from = 0)
{
    std::vector<Heard> effects;
    for (;;) {
        const qsizetype next = SoundingSpan(stream, from, qsizetype(stream.size())).first;
        if (next < 0)
            return effects;
        Heard found;
        for (int effect : candidates) {
            found = FindAllowingGaps(stream, effect, from);
            if (found.start >= 0)
                break;
        }
        if (found.start < 0) {
            effects.push_back({ 0, next, -1, 0 });
            return effects;
        }
        effects.push_back(found);
        from = found.end;
    }
}

} // namespace SoundSamples
