#include "platform/font_set_up.h"

#include "platform/fonts.h"

#include <QFontMetrics>

#include <fontconfig/fontconfig.h>

FontSetUp::FontSetUp()
{
    m_thread = std::thread([application = m_application.get_future()]() mutable {
        // fontconfig is thread-safe and keeps one configuration for the process; Qt's font
        // database later finds it loaded.
        FcInit();
        // Qt's list of fonts belongs to the application's platform, which exists only once the
        // QApplication does. QFontDatabase locks its own data, so the window may be built
        // meanwhile. Asking once for the program's face also settles, for every thread, what
        // stands in for it where MS Sans Serif is missing.
        constexpr double AnySize = 8.25; // points; the menu's, though any size settles the face
        if (application.get())
            QFontMetrics(SansSerifFont(AnySize, true)).height();
    });
}

FontSetUp::~FontSetUp()
{
    Wait();
}

void FontSetUp::ApplicationReady()
{
    m_application.set_value(true);
}

void FontSetUp::Wait()
{
    if (!m_thread.joinable())
        return;
    try {
        m_application.set_value(false);
    } catch (const std::future_error &) {
        // ApplicationReady() came first.
    }
    m_thread.join();
}
