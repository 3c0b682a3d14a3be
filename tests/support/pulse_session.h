// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/sound_server.h"

// A PulseAudio server (see SoundServer) whose socket is in the session's folder; programs
// reach it through PULSE_SERVER with SDL's PulseAudio driver.
class PulseSession : public SoundServer
{
public:
    PulseSession();
    ~PulseSession() override;

    QString Name() const override { return QStringLiteral("PulseAudio"); }
    bool IsRunning() const override;
    QString Address() const override; // "unix:<folder>/native"

protected:
    bool startServer() override;
    void endServer(int signal) override;
    void addClientVariables(QProcessEnvironment &environment) const override;
    QProcessEnvironment toolEnvironment() const override;

private:
    std::unique_ptr<QProcess> m_server;
};
