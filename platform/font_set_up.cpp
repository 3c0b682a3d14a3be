// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/font_set_up.h"

#include "platform/fonts.h"

#include <QFontMetrics>

FontSetUp::FontSetUp()
    : m_thread([] {
        // Qt's font database and fontconfig lock their own data, so the window may be built
        // meanwhile. Asking once for the program's face reads the configuration, makes the list
        // of fonts and settles, for every thread, what stands in for MS Sans Serif where it is
        // missing. Each thread keeps its own open faces, so nothing is drawn here.
        constexpr double AnySize = 8.25; // points; the menu's, though any size settles the face
        QFontMetrics(SansSerifFont(AnySize, true)).height();
    })
{
}

FontSetUp::~FontSetUp()
{
    Wait();
}

void FontSetUp::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
