// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/sound_server.h"

#include <array>

// PipeWire as today's desktops run it (see SoundServer): the pipewire daemon, WirePlumber for
// its policy and pipewire-pulse for PulseAudio's protocol, on a session bus of their own and
// in a runtime folder of their own, where programs find both sockets again after a restart.
// Its graph runs at the sink's rate, so that nothing is resampled on the way. Programs play
// through SDL's PulseAudio driver or its PipeWire driver, as the session was made.
class PipeWireSession : public SoundServer
{
public:
    explicit PipeWireSession(Driver driver);
    ~PipeWireSession() override;

    QString Name() const override;
    bool DropsLateSamples() const override { return true; }
    bool IsRunning() const override;
    QString Address() const override; // "unix:<runtime folder>/pulse/native"

protected:
    bool startServer() override;
    void endServer(int signal) override;
    void addClientVariables(QProcessEnvironment &environment) const override;
    QProcessEnvironment toolEnvironment() const override;

private:
    bool startDaemon(std::unique_ptr<QProcess> &daemon, const QString &program);
    QString runtimeFolder() const;

    std::unique_ptr<QProcess> m_bus;
    // pipewire, wireplumber and pipewire-pulse, in the order they start.
    std::array<std::unique_ptr<QProcess>, 3> m_daemons;
};
