// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Random play: thousands of seeded random mouse events sent to the real window, many of them
// while a turn plays out, with the game's invariants checked after every one.
//
// Replay a failure with the seed it prints: PARVEX_FUZZ_SEED=<seed>. Ask for a longer run with
// PARVEX_FUZZ_EVENTS=<events per seed>.

#include "app/form1.h"
#include "platform/label.h"
#include "platform/program.h"
#include "platform/random.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr long DefaultEventsPerSeed = 10000;
constexpr int ContextLines = 24; // recent gestures shown with a failure
constexpr int Numbers = TileCount / 2; // 1 to 18, each on two tiles

// Sees every event delivery, before and after its handlers ran: the harness learns from it
// which of the program's handlers are on the stack while the program pumps events.
class DeliveryObserver
{
public:
    virtual ~DeliveryObserver() = default;
    virtual void Before(QObject *receiver, QEvent *event) = 0;
    virtual void After() = 0;
};

class ObservedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    static DeliveryObserver *observer;

    bool notify(QObject *receiver, QEvent *event) override
    {
        DeliveryObserver *watching = observer;
        if (watching)
            watching->Before(receiver, event);
        const bool result = QApplication::notify(receiver, event);
        if (watching)
            watching->After();
        return result;
    }
};
DeliveryObserver *ObservedApplication::observer = nullptr;

// The recording player that also keeps stops and requests in one sequence.
class SoundLog : public RecordingPlayer
{
public:
    struct Entry {
        bool stop;
        int effect;
        bool played;
    };

    void PlayAsync(const QByteArray &wave) override
    {
        RecordingPlayer::PlayAsync(wave);
        const Request &request = Requests().back();
        m_log.push_back({ false, request.effect, request.played });
    }
    void Stop() override
    {
        RecordingPlayer::Stop();
        m_log.push_back({ true, 0, false });
    }
    std::vector<Entry> &Log() { return m_log; }

private:
    std::vector<Entry> m_log;
};

// One queued mouse event. It is made into a real one only when the program's event loop or
// one of its pumps gets to it, and then enters through Qt's window-system input path, as a
// press from the X server would (button state, double clicks and all).
class InputEvent : public QEvent
{
public:
    static constexpr QEvent::Type Kind = QEvent::Type(QEvent::User + 1);

    InputEvent(QEvent::Type mouseType, QPoint at, Qt::MouseButton button, int gapMs)
        : QEvent(Kind)
        , mouseType(mouseType)
        , at(at)
        , button(button)
        , gapMs(gapMs)
    {
    }

    const QEvent::Type mouseType;
    const QPoint at; // in the window
    const Qt::MouseButton button;
    const int gapMs; // since the event before, for Qt's double-click detection
};

class InputSource : public QObject
{
public:
    explicit InputSource(QWindow *window)
        : m_window(window)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != InputEvent::Kind)
            return QObject::event(event);
        const auto *input = static_cast<InputEvent *>(event);
        if (input->mouseType == QEvent::MouseButtonPress)
            m_held |= input->button;
        else if (input->mouseType == QEvent::MouseButtonRelease)
            m_held &= ~Qt::MouseButtons(input->button);
        m_timestamp += input->gapMs;
        qt_handleMouseEvent(m_window, QPointF(input->at), m_window->mapToGlobal(QPointF(input->at)), m_held,
            input->button, input->mouseType, Qt::NoModifier, m_timestamp);
        return true;
    }

private:
    QWindow *m_window;
    Qt::MouseButtons m_held;
    int m_timestamp = 0; // ms
};

// Delivered once in every event pump, the program's own included, because it posts itself
// again each time: each pump lets the harness queue input for the next one.
class PumpTicker : public QObject
{
public:
    explicit PumpTicker(std::function<void()> onPump)
        : m_onPump(std::move(onPump))
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_onPump();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    std::function<void()> m_onPump;
};

struct Stats {
    long events = 0; // mouse events that entered the window
    long nestedEvents = 0; // of those, handled while one of the program's handlers ran
    long countedPresses = 0;
    long doubleClicks = 0;
    long deals = 0;
    long wins = 0;
    long mismatchPauses = 0;
    long eventsJustBeforePause = 0; // handled between a turn's last frame and its mismatch pause
    long frameSleeps = 0;
    long heldNewGames = 0; // "New Game" clicked while a turn played out, carried out after it
    long newGamesAfterWin = 0; // deals by "New Game" clicked on a won board, nested ones included
    long pressesInsideNewGame = 0; // counted presses handled inside "New Game", before its deal
    long iconClicksInTurn = 0;
};

// What the title may show, as the harness works it out from the events it saw.
enum class TitleKind { Parvex, Count, CountOrOneLess };

bool isPressType(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

bool isMouseType(QEvent::Type type)
{
    return isPressType(type) || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
}

class RandomPlayer : public DeliveryObserver
{
public:
    explicit RandomPlayer(std::uint64_t seed)
        : m_seed(seed)
        , m_rng(seed)
        , m_dealRng(seed ^ 0x9E3779B97F4A7C15ull)
    {
        makeReferenceImages();
        m_previousSeed = SetSeedFunction([this] {
            onDeal();
            return m_dealRng();
        });
        m_clock.OnSleep([this](int ms) { onSleep(ms); });
        m_form = std::make_unique<Form1>();
        // Connected after the window's own handlers, so these run once those have returned.
        QObject::connect(m_form->Image1(), &Label::Click, [this] { onIconClick(); });
        QObject::connect(m_form->lblNewGame(), &Label::Click, [this] { onNewGameClick(); });
    }

    ~RandomPlayer() override
    {
        ObservedApplication::observer = nullptr;
        m_ticker.reset();
        m_input.reset();
        m_form.reset();
        m_clock.OnSleep({});
        SetSeedFunction(std::move(m_previousSeed));
    }

    bool Show()
    {
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            return false;
        m_input = std::make_unique<InputSource>(m_form->windowHandle());
        return true;
    }

    // Plays until `events` mouse events have entered the window. Returns the first broken
    // rule with the gestures that led to it, or an empty string.
    QString Run(long events)
    {
        ObservedApplication::observer = this;
        m_ticker = std::make_unique<PumpTicker>([this] { onPump(); });
        while (m_stats.events < events && m_failure.isEmpty()) {
            // A quick player's gestures queue up behind one another while the first plays out.
            const int burst = chance(0.15) ? uniform(2, 4) : 1;
            for (int i = 0; i < burst; ++i)
                postGesture(false);
            QCoreApplication::processEvents(); // the event loop's turn: no handler runs after it
            if (m_failure.isEmpty())
                checkResting();
        }
        m_ticker.reset();
        ObservedApplication::observer = nullptr;
        if (m_failure.isEmpty())
            return {};
        QString report = m_failure + QStringLiteral("\nlast gestures, oldest first:");
        for (const QString &line : m_recent)
            report += QStringLiteral("\n  ") + line;
        return report;
    }

    const Stats &Statistics() const { return m_stats; }

    void Before(QObject *receiver, QEvent *event) override
    {
        Frame frame;
        const QEvent::Type type = event->type();
        if (isMouseType(type) && receiver == m_form->windowHandle()) {
            ++m_stats.events;
            m_stats.doubleClicks += type == QEvent::MouseButtonDblClick ? 1 : 0;
            m_stats.nestedEvents += m_windowDepth > 0 ? 1 : 0;
            ++m_eventsSinceSleep;
            ++m_windowDepth;
            frame.window = true;
        } else if (isPressType(type)) {
            for (int i = 0; i < TileCount; ++i) {
                const Tile *tile = m_form->Picture1(i);
                if (receiver != tile)
                    continue;
                // A press counts when it reaches an enabled tile over a pixel that is not black.
                const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
                if (tile->isEnabled() && tile->Image().valid(at)
                    && tile->Image().pixel(at) != qRgb(0, 0, 0)) {
                    ++m_counted;
                    ++m_stats.countedPresses;
                    m_stats.pressesInsideNewGame += m_newGameStarts.empty() ? 0 : 1;
                    m_title = TitleKind::Parvex;
                    frame.turn = true;
                    ++m_turnDepth;
                }
            }
        } else if (type == QEvent::MouseButtonRelease && receiver == m_form->lblNewGame()) {
            frame.newGame = true;
            m_newGameStarts.push_back(++m_serial);
            m_wonAtNewGame.push_back(won());
        }
        m_frames.push_back(frame);
    }

    void After() override
    {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        m_windowDepth -= frame.window ? 1 : 0;
        m_turnDepth -= frame.turn ? 1 : 0;
        if (frame.newGame) {
            m_newGameStarts.pop_back();
            m_wonAtNewGame.pop_back();
        }
    }

private:
    struct Frame {
        bool window = false;
        bool turn = false;
        bool newGame = false;
    };

    void makeReferenceImages()
    {
        Tile tile(0);
        tile.SetLook(Look::FaceDown);
        tile.DrawFullDisk();
        m_faceDown = tile.Image().copy();
        m_faceUp.resize(Numbers + 1);
        for (int value = 1; value <= Numbers; ++value) {
            tile.SetLook(Look::FaceUp);
            tile.DrawFullDisk();
            tile.DrawNumber(value);
            m_faceUp[std::size_t(value)] = tile.Image().copy();
        }
    }

    // --- random input ---------------------------------------------------------------------

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p; }

    Qt::MouseButton randomButton()
    {
        static constexpr Qt::MouseButton buttons[] = { Qt::LeftButton, Qt::LeftButton, Qt::RightButton,
            Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton };
        return buttons[uniform(0, int(std::size(buttons)) - 1)];
    }

    // A pixel of a tile: in a corner's black area, at the very edge, or anywhere.
    QPoint randomTilePixel()
    {
        const auto nearEdge = [this](int width) {
            return chance(0.5) ? uniform(0, width - 1) : uniform(TileSize - width, TileSize - 1);
        };
        switch (uniform(0, 3)) {
        case 0:
            return { nearEdge(8), nearEdge(8) };
        case 1:
            return { nearEdge(3), uniform(0, TileSize - 1) };
        default:
            return { uniform(0, TileSize - 1), uniform(0, TileSize - 1) };
        }
    }

    int randomTile()
    {
        // A player with some memory: half the time, the partner of the open first tile.
        const GameState &state = m_form->State();
        if (state.FirstOpen && chance(0.5)) {
            const QString &tag = m_form->Picture1(state.FirstIndex)->Tag();
            for (int i = 0; i < TileCount; ++i) {
                if (i != state.FirstIndex && m_form->Picture1(i)->Tag() == tag)
                    return i;
            }
        }
        // Mostly a face-down tile, so that games get won; otherwise any tile.
        if (chance(0.6)) {
            std::vector<int> faceDown;
            for (int i = 0; i < TileCount; ++i) {
                if (m_form->Picture1(i)->ForeColor() == TileDarkBlue)
                    faceDown.push_back(i);
            }
            if (!faceDown.empty())
                return faceDown[std::size_t(uniform(0, int(faceDown.size()) - 1))];
        }
        return uniform(0, TileCount - 1);
    }

    QPoint inWindow(const QWidget *widget, QPoint at) const { return widget->mapTo(m_form.get(), at); }

    QPoint randomPointIn(const QWidget *widget)
    {
        return inWindow(widget, { uniform(0, widget->width() - 1), uniform(0, widget->height() - 1) });
    }

    QPoint randomPointInWindow()
    {
        return { uniform(0, m_form->width() - 1), uniform(0, m_form->height() - 1) };
    }

    void post(QEvent::Type type, QPoint at, Qt::MouseButton button, int gapMs)
    {
        QCoreApplication::postEvent(m_input.get(), new InputEvent(type, at, button, gapMs));
    }

    void click(QPoint at, Qt::MouseButton button, QPoint releaseAt)
    {
        post(QEvent::MouseButtonPress, at, button, uniform(1, 1500));
        post(QEvent::MouseButtonRelease, releaseAt, button, uniform(1, 200));
    }

    bool won() const
    {
        for (int i = 0; i < TileCount; ++i) {
            if (m_form->Picture1(i)->ForeColor() != TileBlue)
                return false;
        }
        return true;
    }

    void remember(const QString &line)
    {
        m_recent.push_back(line);
        if (m_recent.size() > ContextLines)
            m_recent.pop_front();
    }

    // A press of any button on any tile, enabled or not, at any pixel.
    void postTilePress(const QString &where)
    {
        const int index = randomTile();
        const Tile *tile = m_form->Picture1(index);
        const QPoint pixel = randomTilePixel();
        const Qt::MouseButton button = randomButton();
        const QPoint at = inWindow(tile, pixel);
        const QString what = QStringLiteral("tile %1 at (%2,%3) button %4%5")
                                 .arg(index)
                                 .arg(pixel.x())
                                 .arg(pixel.y())
                                 .arg(int(button))
                                 .arg(tile->isEnabled() ? QString() : QStringLiteral(", disabled"));
        if (chance(0.1)) {
            // A double click: Qt delivers its second press twice, as a press and a double click.
            click(at, button, at);
            post(QEvent::MouseButtonPress, at, button, uniform(1, 150));
            post(QEvent::MouseButtonRelease, at, button, uniform(1, 150));
            remember(where + QStringLiteral("double click ") + what);
            return;
        }
        // Now and then the pointer slides off before the button comes up.
        click(at, button, chance(0.1) ? randomPointInWindow() : at);
        remember(where + QStringLiteral("press ") + what);
    }

    // Queues one gesture of a player: one to four mouse events.
    void postGesture(bool nested)
    {
        const QString where = nested ? QStringLiteral("(nested) ") : QString();
        double newGame = m_frantic ? 0.04 : 0.002;
        if (won())
            newGame = 0.3;
        if (nested)
            newGame = m_frantic ? 0.25 : 0.0;

        if (chance(newGame)) {
            click(randomPointIn(m_form->lblNewGame()), Qt::LeftButton, randomPointIn(m_form->lblNewGame()));
            remember(where + QStringLiteral("New Game"));
            // A press right behind it reaches the board while "New Game" starts its sound.
            if (chance(0.5))
                postTilePress(where);
            return;
        }
        const int kind = uniform(0, 99);
        if (kind < 55) {
            postTilePress(where);
        } else if (kind < 80) {
            const QPoint at = randomPointInWindow();
            post(QEvent::MouseMove, at, Qt::NoButton, uniform(1, 100));
            remember(where + QStringLiteral("move to (%1,%2)").arg(at.x()).arg(at.y()));
        } else if (kind < 88) {
            click(randomPointIn(m_form->Image1()), Qt::LeftButton, randomPointIn(m_form->Image1()));
            remember(where + QStringLiteral("icon"));
        } else if (kind < 93) {
            // The footer and the grey between the tiles do nothing.
            const QPoint at
                = chance(0.5) ? randomPointIn(m_form->Label2()) : QPoint(uniform(0, 15), uniform(0, 350));
            click(at, randomButton(), at);
            remember(where + QStringLiteral("press at (%1,%2), off the tiles").arg(at.x()).arg(at.y()));
        } else if (kind < 96) {
            // "Exit" only with a button that does not click it: this process must go on.
            const QPoint at = randomPointIn(m_form->Label1());
            click(at, chance(0.5) ? Qt::RightButton : Qt::MiddleButton, at);
            remember(where + QStringLiteral("right or middle press on Exit"));
        } else if (kind < 98) {
            // A release whose press went to another window.
            const QPoint at = randomPointInWindow();
            post(QEvent::MouseButtonRelease, at, randomButton(), uniform(1, 1000));
            remember(where + QStringLiteral("stray release at (%1,%2)").arg(at.x()).arg(at.y()));
        } else {
            click(randomPointIn(m_form->lblNewGame()), Qt::RightButton, randomPointIn(m_form->lblNewGame()));
            remember(where + QStringLiteral("right press on New Game"));
        }
    }

    // In every event pump: now and then, input arrives while the program is busy.
    void onPump()
    {
        if (m_windowDepth > 0 && chance(m_flipJustEnded ? 0.5 : 0.04))
            postGesture(true);
        m_flipJustEnded = false;
    }

    // --- what the harness sees the program do ---------------------------------------------

    void onDeal()
    {
        ++m_stats.deals;
        m_lastDeal = ++m_serial;
        m_counted = 0;
        m_title = TitleKind::Parvex;
        m_frantic = chance(0.5);
        if (!m_form)
            return; // the deal of the window's constructor
        if (!m_wonAtNewGame.empty() && m_wonAtNewGame.back()) {
            ++m_stats.newGamesAfterWin;
            m_wonAtNewGame.back() = false;
        }
        // "New Game" stops the sound, then its own effect always sounds.
        const auto &log = m_sound.Log();
        std::size_t lastStop = log.size();
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].stop)
                lastStop = i;
        }
        if (lastStop + 1 >= log.size() || log[lastStop + 1].effect != NewGameSound
            || !log[lastStop + 1].played)
            fail(QStringLiteral("a new deal without the sound stopped and effect 3 played"));
    }

    void onIconClick()
    {
        // While a press plays out, the icon shows the count with or without that press.
        if (m_turnDepth > 0) {
            ++m_stats.iconClicksInTurn;
            m_title = TitleKind::CountOrOneLess;
        } else {
            m_title = TitleKind::Count;
        }
    }

    // Runs after the window's own handler of the click: either that dealt, or the click waits
    // for the turn in progress to end.
    void onNewGameClick()
    {
        if (m_newGameStarts.empty() || m_lastDeal > m_newGameStarts.back())
            return;
        m_lastNewGameClick = ++m_serial;
        if (m_turnDepth > 0)
            ++m_stats.heldNewGames;
        else
            fail(QStringLiteral("\"New Game\" dealt nothing, with no turn in progress"));
    }

    void onSleep(int ms)
    {
        if (ms == 500) {
            ++m_stats.mismatchPauses;
            m_stats.eventsJustBeforePause += m_eventsSinceSleep;
        } else {
            ++m_stats.frameSleeps;
            // After a flip's last frame come the pumps that precede a mismatch pause: input
            // queued here and in the next pump lands there.
            m_frameInFlip = (m_frameInFlip + 1) % FlipFrames;
            m_flipJustEnded = m_frameInFlip == 0;
            if (m_flipJustEnded && chance(0.5))
                postGesture(true);
        }
        m_eventsSinceSleep = 0;
        // The program sleeps only inside a turn, in a flip or in the mismatch pause.
        for (int i = 0; i < TileCount; ++i) {
            if (m_form->Picture1(i)->isEnabled()) {
                fail(QStringLiteral("tile %1 takes input during a %2 ms pause").arg(i).arg(ms));
                return;
            }
        }
        checkTags();
    }

    // --- the invariants -------------------------------------------------------------------

    void fail(const QString &what)
    {
        if (m_failure.isEmpty())
            m_failure
                = QStringLiteral("seed %1, after %2 events: %3").arg(m_seed).arg(m_stats.events).arg(what);
    }

    void checkTags()
    {
        std::vector<int> seen(Numbers + 1, 0);
        for (int i = 0; i < TileCount; ++i) {
            bool ok = false;
            const int value = m_form->Picture1(i)->Tag().toInt(&ok);
            if (!ok || value < 1 || value > Numbers) {
                fail(QStringLiteral("tile %1 has the tag '%2'").arg(i).arg(m_form->Picture1(i)->Tag()));
                return;
            }
            ++seen[std::size_t(value)];
        }
        for (int value = 1; value <= Numbers; ++value) {
            if (seen[std::size_t(value)] != 2)
                fail(QStringLiteral("%1 tiles carry the number %2").arg(seen[std::size_t(value)]).arg(value));
        }
    }

    // Between two events, when no handler runs.
    void checkResting()
    {
        checkTags();
        if (!m_failure.isEmpty())
            return;
        const bool isWon = won();

        std::vector<int> faceUpOf(Numbers + 1, 0);
        for (int i = 0; i < TileCount; ++i) {
            const Tile *tile = m_form->Picture1(i);
            const auto value = std::size_t(tile->Tag().toInt());
            if (tile->ForeColor() == TileBlue) {
                ++faceUpOf[value];
                if (tile->isEnabled())
                    fail(QStringLiteral("face-up tile %1 takes input").arg(i));
                if (tile->Image() != m_faceUp[value])
                    fail(QStringLiteral("face-up tile %1 is not a resting disk with its number %2")
                             .arg(i)
                             .arg(value));
            } else if (tile->ForeColor() == TileDarkBlue) {
                if (!tile->isEnabled())
                    fail(QStringLiteral("face-down tile %1 takes no input between turns").arg(i));
                if (tile->Image() != m_faceDown)
                    fail(QStringLiteral("face-down tile %1 is not a resting face-down disk").arg(i));
            } else {
                fail(QStringLiteral("tile %1 has the colour %2").arg(i).arg(tile->ForeColor(), 6, 16));
            }
        }

        const GameState &state = m_form->State();
        int lone = 0;
        int loneValue = 0;
        for (int value = 1; value <= Numbers; ++value) {
            if (faceUpOf[std::size_t(value)] == 1) {
                ++lone;
                loneValue = value;
            }
        }
        const Tile *first = m_form->Picture1(state.FirstIndex);
        if (lone > 1)
            fail(QStringLiteral("%1 face-up tiles without their partner").arg(lone));
        else if (lone == 1
            && (!state.FirstOpen || first->Tag().toInt() != loneValue || first->ForeColor() != TileBlue))
            fail(QStringLiteral("the face-up %1 has no partner and is not the open first tile")
                     .arg(loneValue));
        else if (lone == 0 && state.FirstOpen)
            fail(QStringLiteral("the turn waits for a second tile, but no first tile is open"));

        if (state.ClickCount != m_counted)
            fail(QStringLiteral("ClickCount is %1 after %2 counted presses")
                     .arg(state.ClickCount)
                     .arg(m_counted));
        const QString title = m_form->windowTitle();
        bool titleOk = false;
        if (isWon || m_title == TitleKind::Count)
            titleOk = title == Board::CountTitle(state.ClickCount);
        else if (m_title == TitleKind::Parvex)
            titleOk = title == QStringLiteral("Parvex");
        else
            titleOk = title == Board::CountTitle(state.ClickCount)
                || title == Board::CountTitle(state.ClickCount - 1);
        if (!titleOk)
            fail(QStringLiteral("the title is '%1' with ClickCount %2").arg(title).arg(state.ClickCount));

        if (m_lastNewGameClick > m_lastDeal)
            fail(QStringLiteral("a \"New Game\" click was never carried out"));
        for (const SoundLog::Entry &entry : m_sound.Log()) {
            if (!entry.stop && entry.effect == 0)
                fail(QStringLiteral("a sound was requested that is none of the four effects"));
            m_stats.wins += !entry.stop && entry.effect == WinSound ? 1 : 0;
        }
        m_sound.Log().clear();
    }

    const std::uint64_t m_seed;
    std::mt19937_64 m_rng; // the player's gestures
    std::mt19937_64 m_dealRng; // the seeds of the deals
    SeedFunction m_previousSeed;
    FakeClock m_clock;
    SoundLog m_sound;
    std::unique_ptr<Form1> m_form;
    std::unique_ptr<InputSource> m_input;
    std::unique_ptr<PumpTicker> m_ticker;

    QImage m_faceDown;
    std::vector<QImage> m_faceUp; // by number

    std::vector<Frame> m_frames; // one per delivery in progress
    int m_windowDepth = 0; // mouse events of the window being handled, nested ones included
    int m_turnDepth = 0; // counted presses being played out
    std::vector<long> m_newGameStarts; // when each release over "New Game" being handled began
    std::vector<bool> m_wonAtNewGame; // and whether the game was won then
    int m_counted = 0; // counted presses since the last deal
    long m_eventsSinceSleep = 0;
    int m_frameInFlip = 0; // frame pauses of the flip in progress, each flip has FlipFrames
    bool m_flipJustEnded = false;
    TitleKind m_title = TitleKind::Parvex;
    long m_serial = 0; // orders deals and "New Game" clicks
    long m_lastDeal = 0;
    long m_lastNewGameClick = 0; // one that had to wait for its turn to end
    bool m_frantic = false; // this game gets many "New Game" clicks, also in the middle of turns
    std::deque<QString> m_recent;
    QString m_failure;
    Stats m_stats;
};

long eventsPerSeed()
{
    bool ok = false;
    const long events = qEnvironmentVariable("PARVEX_FUZZ_EVENTS").toLong(&ok);
    return ok && events > 0 ? events : DefaultEventsPerSeed;
}

} // namespace

class TestRandomPlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keepsTheRulesWhateverIsClicked_data();
    void keepsTheRulesWhateverIsClicked();
};

void TestRandomPlay::initTestCase()
{
    // A click that reached "Exit" would end this process with status 0 and hide the rest.
    AtProgramEnd([] {
        std::fprintf(stderr, "random play clicked Exit: the program ended in the middle of the test\n");
        std::_Exit(1);
    });
}

void TestRandomPlay::keepsTheRulesWhateverIsClicked_data()
{
    QTest::addColumn<quint64>("seed");
    bool given = false;
    const quint64 seed = qEnvironmentVariable("PARVEX_FUZZ_SEED").toULongLong(&given, 0);
    if (given) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
        return;
    }
    for (const quint64 fixed : { 1ull, 2ull, 1234567ull, 0xC0FFEEull })
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(fixed))) << fixed;
}

// Catches any sequence of presses, moves, "New Game" and icon clicks, at any moment of a turn,
// that breaks a rule of the game: a lost or doubled number, a tile that takes input when it
// must not or shows a number face down, a lone face-up tile, a wrong count or title.
void TestRandomPlay::keepsTheRulesWhateverIsClicked()
{
    QFETCH(quint64, seed);
    const long events = eventsPerSeed();
    QElapsedTimer timer;
    timer.start();
    RandomPlayer player(seed);
    QVERIFY(player.Show());
    const QString failure = player.Run(events);
    const Stats &s = player.Statistics();
    qInfo("seed %llu: %ld events (%ld nested, %ld double clicks) in %lld ms; %ld counted presses, "
          "%ld deals, %ld wins, %ld deals from a won board, %ld mismatch pauses (%ld events just before "
          "them), %ld frame sleeps, "
          "%ld New Game held for the end of a turn, %ld counted presses inside New Game, "
          "%ld icon clicks during a turn",
        static_cast<unsigned long long>(seed), s.events, s.nestedEvents, s.doubleClicks, timer.elapsed(),
        s.countedPresses, s.deals, s.wins, s.newGamesAfterWin, s.mismatchPauses, s.eventsJustBeforePause,
        s.frameSleeps, s.heldNewGames, s.pressesInsideNewGame, s.iconClicksInTurn);
    if (!failure.isEmpty()) {
        QFAIL(qPrintable(failure
            + QStringLiteral("\nreplay with PARVEX_FUZZ_SEED=%1 PARVEX_FUZZ_EVENTS=%2")
                  .arg(seed)
                  .arg(events)));
    }
}

int main(int argc, char *argv[])
{
    // Input queued before a handler started must reach the pumps inside it, as the window
    // system's input does. Qt's GLib event loop holds posted events back from a nested pump
    // until something new is posted; its own Unix event loop does not.
    qputenv("QT_NO_GLIB", "1");
    ObservedApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestRandomPlay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_random_play.moc"
