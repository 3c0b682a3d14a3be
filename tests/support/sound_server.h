// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A desktop's sound server of the test's own, everything of it in a folder of its own: one
// null sink named "out" that plays at the mixer's own format (22,050 Hz, 16-bit, mono), so
// that what a program plays arrives unchanged, reached through PulseAudio's protocol (and,
// on PipeWire, its own). The sink's monitor can be recorded (parec), and the playback streams
// open on it listed (pactl). The server can be ended and another started where programs find
// it, as when a desktop restarts its sound server. Everything the session starts ends with it.
class SoundServer
{
public:
    static constexpr int Rate = 22050; // Hz, of the sink and of the recording

    // The SDL audio driver its clients play through.
    enum class Driver { PulseAudio, PipeWire };

    // The server and driver a test is run with: PARVEX_TEST_SOUND_SERVER is "pulseaudio" (the
    // default) or "pipewire", PARVEX_TEST_SDL_AUDIO "pulseaudio" (the default) or "pipewire"
    // (PipeWire's server only).
    static std::unique_ptr<SoundServer> FromEnvironment();

    virtual ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    virtual QString Name() const = 0; // of the server and the driver, for messages
    // Whether the server, finding a client late, plays silence in place of the samples that
    // come late (PipeWire) rather than going on where the client left off (PulseAudio).
    virtual bool DropsLateSamples() const { return false; }

    // Starts a server and waits until it answers, its sink in place; on failure Error() says why.
    bool Start();
    // Ends the server: SIGTERM lets it say goodbye to its clients, SIGKILL does not.
    bool End(int signal);
    virtual bool IsRunning() const = 0;
    QString Error() const { return m_error; }

    virtual QString Address() const = 0; // of PulseAudio's protocol: "unix:<socket>"
    // base, plus what a program needs to play through this server with SDL.
    QProcessEnvironment ClientEnvironment(QProcessEnvironment base) const;
    // The same for this process.
    void UseForThisProcess() const;

    // Records the sink's monitor from now on into a file of its own, and waits until the
    // recording flows. A running recording goes on until the server ends or StopRecording().
    bool StartRecording();
    void StopRecording();
    // Every sample of the current or last recording so far, signed 16-bit.
    std::vector<int> Recording() const;
    qsizetype RecordedSamples() const; // without reading them

    // The playback streams open on the server now. The server numbers them in the order they
    // were opened, so a later stream has a higher number.
    std::vector<int> PlaybackStreams() const;
    // The properties of each playback stream open now ("application.name", "media.role"...).
    std::vector<QMap<QString, QString>> PlaybackStreamProperties() const;

protected:
    explicit SoundServer(Driver driver);

    virtual bool startServer() = 0; // false with Error() set
    virtual void endServer(int signal) = 0;
    virtual void addClientVariables(QProcessEnvironment &environment) const = 0;
    // For the server and the tools: a home and a runtime folder inside the session, so that
    // nothing of the machine's own is read or written, and no X display.
    virtual QProcessEnvironment toolEnvironment() const;

    bool fail(const QString &why);
    bool waitUntilAnswering(int timeoutMs);
    bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    QString readLog(const QString &name) const; // of the server or the recorder
    static void endProcess(QProcess &process, int signal);

    QTemporaryDir m_dir;
    Driver m_driver;
    int m_servers = 0; // started so far

private:
    QString m_error;
    int m_recordings = 0;
    std::unique_ptr<QProcess> m_recorder;
    QString m_recordingFile;
};
