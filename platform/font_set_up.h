#pragma once

#include <future>
#include <thread>

// The first text the program draws would otherwise wait for the system's font configuration
// to be read (a few milliseconds of XML, the largest single cost of starting). FontSetUp reads
// it on a thread of its own while the rest of the program starts:
//
//     FontSetUp fonts;             // first thing: fontconfig reads its configuration
//     QApplication app(...);
//     fonts.ApplicationReady();    // Qt may now make its list of the installed fonts
//     ...build the window...
//     fonts.Wait();                // before the first text is drawn
//
// Nothing else runs on that thread, and it has ended when Wait() returns. Skipping
// ApplicationReady() or Wait() loses nothing but the head start.
class FontSetUp
{
public:
    FontSetUp();
    ~FontSetUp();
    FontSetUp(const FontSetUp &) = delete;
    FontSetUp &operator=(const FontSetUp &) = delete;

    void ApplicationReady();
    void Wait();

private:
    std::promise<bool> m_application; // true: build Qt's font list; false: stop after fontconfig
    std::thread m_thread;
};
