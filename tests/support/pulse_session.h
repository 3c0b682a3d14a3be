// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A PulseAudio server of the test's own, as a desktop's sound server: one null sink named
// "out" that plays at the mixer's own format (22,050 Hz, 16-bit, mono), so that what a
// program plays arrives unchanged, and a socket in a folder of its own that programs reach
// through PULSE_SERVER. The sink's monitor can be recorded (parec), and the playback streams
// open on it can be listed (pactl). The server can be ended and another started on the same
// socket, as when a desktop restarts its sound server. Everything the session starts ends
// with it.
class PulseSession
{
public:
    static constexpr int Rate = 22050; // Hz, of the sink and of the recording

    PulseSession();
    ~PulseSession();
    PulseSession(const PulseSession &) = delete;
    PulseSession &operator=(const PulseSession &) = delete;

    // Starts a server on the session's socket and waits until it answers; on failure
    // Error() says why.
    bool Start();
    // Ends the server: SIGTERM lets it say goodbye to its clients, SIGKILL does not.
    bool End(int signal);
    bool IsRunning() const;
    QString Error() const { return m_error; }

    QString Address() const; // "unix:<folder>/native"
    // base, plus what a program needs to play through this server with SDL.
    QProcessEnvironment ClientEnvironment(QProcessEnvironment base) const;
    // The same for this process: sets SDL_AUDIODRIVER and PULSE_SERVER.
    void UseForThisProcess() const;

    // Records the sink's monitor from now on into a file of its own, and waits until the
    // recording flows. A running recording goes on until the server ends or StopRecording().
    bool StartRecording();
    void StopRecording();
    // Every sample of the current or last recording so far, signed 16-bit.
    std::vector<int> Recording() const;
    qsizetype RecordedSamples() const; // without reading them

    // The playback streams open on the server now. The server numbers them from 0 in the
    // order they were opened, so a stream's number says how many were opened before it.
    std::vector<int> PlaybackStreams() const;

private:
    bool fail(const QString &why);
    QProcessEnvironment toolEnvironment() const;
    bool waitUntilAnswering(int timeoutMs);
    QString readLog(const QString &name) const; // of the server or the recorder

    QTemporaryDir m_dir;
    QString m_error;
    int m_servers = 0; // started so far; each gets a runtime folder of its own
    int m_recordings = 0;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_recorder;
    QString m_recordingFile;
};
