#include "shell/AppDelegate.h"

#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/WendlarkView.h"
#include "platform/GlobalHotKey.h"
#include "platform/LayerShellWindow.h"
#include "settings/HotKeyRecorder.h"
#include "shell/PanelController.h"
#include "shell/WendlarkPanel.h"
#include "state/LarkState.h"
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalFontSize.h"
#include "views/controls/LarkSheet.h"
#include "views/tabs/TabDialogs.h"
#include "views/tabs/TabRules.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace wendlark {

using ShortcutTable::KeyFocus;
using ShortcutTable::KeySource;
using ShortcutTable::ShortcutAction;
using ShortcutTable::ShortcutMatch;

namespace {

// The control character that line editors take for undo.
constexpr char16_t undoCharacter = 0x1f;
constexpr int scrollbackEnd = 50000;

} // namespace

bool AppDelegate::panelTakesKeys() const
{
    // Keys the compositor sends to a panel that asked for the keyboard back may come before Qt
    // makes its window the focused one (KWin re-enters it on the first key after a menu).
    return m_state->panel().isExpanded()
        && m_state->panel().transitionPhase() != TransitionPhase::collapsing
        && (m_panelIsKey
            || (m_panel && LayerShellWindow::isTakingKeyboardBack(m_panel->windowHandle())));
}

bool AppDelegate::isInPanel(QObject *receiver) const
{
    if (!m_panel)
        return false;
    if (receiver->isWindowType())
        return receiver == m_panel->windowHandle();
    // A menu or popover is a window of its own, even when a widget of the panel owns it.
    const auto *widget = qobject_cast<QWidget *>(receiver);
    return widget && widget->window() == m_panel.get();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // While a menu is open Qt hands it the keys that reached any of our windows (its keyboard
    // grab can fail on a busy server): they are the menu's, whatever state the panel is in.
    if (LayerShellWindow::isKeyEvent(event) && !panelTakesKeys() && isInPanel(watched)
        && !QApplication::activePopupWidget()) {
        // A compositor may send keys to a closed or closing panel (KWin re-enters its surface on
        // the next key after a menu closed): they were meant for another window and never reach a
        // terminal. The hot key still toggles the panel from there.
        if (event->type() == QEvent::KeyPress && watched->isWindowType() && m_globalHotkeyMonitor) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (m_globalHotkeyMonitor->matches(key->nativeScanCode(), key->nativeModifiers())
                && !key->isAutoRepeat())
                handleHotKey();
        }
        // An accepted override keeps the key from any shortcut too.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }
    // Key presses reach a window before its widgets: the one place to see each key once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        // Typing into the panel holds it open for a pointer that drifted off it.
        if (m_controller && watched == m_panel->windowHandle())
            m_controller->keyTyped();
        return handleLocalKey(static_cast<QWindow *>(watched), static_cast<QKeyEvent *>(event));
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The hot key's recorder while it records: every key is its own then, shortcuts included.
bool recorderTakesKeys()
{
    const auto *recorder = qobject_cast<const HotKeyRecorder *>(QApplication::focusWidget());
    return recorder && recorder->isRecording();
}

} // namespace

bool AppDelegate::handleLocalKey(QWindow *window, QKeyEvent *event)
{
    if (recorderTakesKeys())
        return false;
    // The hot key is grabbed and arrives here only while a menu or popover of ours holds the
    // keyboard itself; it toggles the panel from there too and reaches no widget.
    if (m_globalHotkeyMonitor
        && m_globalHotkeyMonitor->matches(event->nativeScanCode(), event->nativeModifiers())) {
        if (!event->isAutoRepeat())
            handleHotKey();
        return true;
    }
    // Keys to an open sheet are a dialog's, as if it were a window of its own: they are no
    // shell's input, and only the editing keys and the shortcut rows act on them.
    const bool toSheet = m_panel && LarkSheet::containing(m_panel->focusWidget());
    const bool toPanel = (m_panel ? window == m_panel->windowHandle() : true) && !toSheet;
    const KeySource source = toPanel ? KeySource::panel : KeySource::otherOwnWindow;
    const ShortcutMatch match = ShortcutTable::match({event->key(), event->modifiers(), 0}, source,
                                                     keyFocus());
    switch (match.action) {
    case ShortcutAction::none:
    case ShortcutAction::markUserInput: // the tab marks itself once the key reaches its shell
        return false;
    case ShortcutAction::scrollbackPageUp:
    case ShortcutAction::scrollbackPageDown:
    case ShortcutAction::scrollbackTop:
    case ShortcutAction::scrollbackBottom:
        // A full-screen program has no scrollback: the key is its own (less pages with it).
        if (TerminalSession *session = m_state->tabs().activeSession();
            session && session->engine().isAlternateScreen())
            return false;
        runShortcut(match, source);
        return true;
    default: runShortcut(match, source); return match.consumed;
    }
}

void AppDelegate::handleHotKey()
{
    // The chord held now, pressed while a new one is being recorded: it changes nothing.
    if (recorderTakesKeys())
        return;
    post(0, [this] {
        if (m_controller)
            m_controller->hotKeyPressed();
    });
}

void AppDelegate::handleGlobalKey(const ShortcutTable::KeyPress &press)
{
    post(0, [this, press] {
        if (!m_state->panel().isExpanded() || !press.modifiers.testFlag(Qt::MetaModifier))
            return;
        const ShortcutMatch match = ShortcutTable::match(press, KeySource::otherApplication,
                                                         KeyFocus::other);
        if (match.action != ShortcutAction::none)
            runShortcut(match, KeySource::otherApplication);
    });
}

KeyFocus AppDelegate::keyFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<WendlarkTerminalView *>(focus))
        return KeyFocus::terminal;
    if (qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus))
        return KeyFocus::notesEditor;
    if (qobject_cast<QLineEdit *>(focus))
        return KeyFocus::otherTextField;
    return KeyFocus::other;
}

void AppDelegate::runStandardAction(const char *slot)
{
    // Text widgets have these as slots; a widget without the slot ignores the key.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

void AppDelegate::runShortcut(const ShortcutMatch &match, KeySource source)
{
    TerminalSession *active = m_state->tabs().activeSession();
    WendlarkTerminalView *view = shownTerminal();
    const bool global = source == KeySource::otherApplication;
    const auto scroll = [active](int lines) {
        if (active)
            active->engine().scrollLines(lines);
    };

    switch (match.action) {
    case ShortcutAction::none:
    case ShortcutAction::markUserInput: return;
    case ShortcutAction::zoomIn: m_state->preferences().zoomIn(); return;
    case ShortcutAction::zoomOut: m_state->preferences().zoomOut(); return;
    case ShortcutAction::resetFontSize:
        m_state->preferences().setFontSize(defaultTerminalFontSize);
        return;
    case ShortcutAction::newTab:
        if (m_state->tabs().canCreateSession())
            m_state->tabs().createSession();
        return;
    case ShortcutAction::closeTab:
        if (active)
            requestCloseSession(active);
        return;
    case ShortcutAction::previousTab: switchToPreviousTab(); return;
    case ShortcutAction::nextTab: switchToNextTab(); return;
    case ShortcutAction::clearTerminal:
        if (active)
            active->clearScreenAndScrollback();
        return;
    case ShortcutAction::paste: view ? view->paste() : runStandardAction("paste"); return;
    case ShortcutAction::copy:
        if (view)
            view->copy();
        else if (!global)
            runStandardAction("copy");
        return;
    case ShortcutAction::cut:
        if (!view)
            runStandardAction("cut");
        return;
    case ShortcutAction::selectAll:
        if (!view)
            runStandardAction("selectAll");
        return;
    case ShortcutAction::sendUndo:
        if (active)
            active->send(QString(QChar(undoCharacter)));
        return;
    case ShortcutAction::toggleNotes: m_state->tabs().toggleNotesTab(); return;
    case ShortcutAction::toggleHelp: m_state->tabs().toggleHelpTab(); return;
    case ShortcutAction::toggleSettings:
        if (m_state->panel().canTogglePopover(QStringLiteral("settings")))
            m_state->panel().setShowSettings(!m_state->panel().showSettings());
        return;
    case ShortcutAction::quit: quitApp(); return;
    case ShortcutAction::toggleFind:
        if (!active)
            return;
        m_state->panel().setFindVisible(!m_state->panel().findVisible());
        if (!m_state->panel().findVisible())
            m_state->panel().setFindQuery(QString());
        return;
    case ShortcutAction::findNext:
        if (view && !m_state->panel().findQuery().isEmpty())
            view->findNext(m_state->panel().findQuery());
        return;
    case ShortcutAction::findPrevious:
        if (view && !m_state->panel().findQuery().isEmpty())
            view->findPrevious(m_state->panel().findQuery());
        return;
    case ShortcutAction::switchToTab:
        if (match.tabIndex >= 0 && match.tabIndex < m_state->tabs().sessions().size())
            m_state->tabs().switchToSession(m_state->tabs().sessions().at(match.tabIndex)->id());
        return;
    case ShortcutAction::scrollLineUp: scroll(-1); return;
    case ShortcutAction::scrollLineDown: scroll(1); return;
    case ShortcutAction::scrollPageUp:
    case ShortcutAction::scrollbackPageUp:
        if (active)
            scroll(-active->engine().rows());
        return;
    case ShortcutAction::scrollPageDown:
    case ShortcutAction::scrollbackPageDown:
        if (active)
            scroll(active->engine().rows());
        return;
    case ShortcutAction::scrollToTop:
    case ShortcutAction::scrollbackTop: scroll(-scrollbackEnd); return;
    case ShortcutAction::scrollToBottom:
    case ShortcutAction::scrollbackBottom: scroll(scrollbackEnd); return;
    case ShortcutAction::editCopy: runStandardAction("copy"); return;
    case ShortcutAction::editPaste: runStandardAction("paste"); return;
    case ShortcutAction::editCut: runStandardAction("cut"); return;
    case ShortcutAction::editSelectAll: runStandardAction("selectAll"); return;
    case ShortcutAction::editUndo: runStandardAction("undo"); return;
    case ShortcutAction::editRedo: runStandardAction("redo"); return;
    }
}

void AppDelegate::switchToNextTab()
{
    const QList<TerminalSession *> sessions = m_state->tabs().sessions();
    const std::optional<QUuid> id = m_state->tabs().activeSessionID();
    const qsizetype i = id ? sessions.indexOf(m_state->tabs().session(*id)) : -1;
    if (i < 0)
        return;
    m_state->tabs().switchToSession(sessions.at((i + 1) % sessions.size())->id());
}

void AppDelegate::switchToPreviousTab()
{
    const QList<TerminalSession *> sessions = m_state->tabs().sessions();
    const std::optional<QUuid> id = m_state->tabs().activeSessionID();
    const qsizetype i = id ? sessions.indexOf(m_state->tabs().session(*id)) : -1;
    if (i < 0)
        return;
    m_state->tabs().switchToSession(sessions.at((i - 1 + sessions.size()) % sessions.size())->id());
}

void AppDelegate::requestCloseSession(TerminalSession *session)
{
    const QUuid id = session->id();
    const auto close = [this, id] {
        if (m_state->tabs().session(id))
            m_state->tabs().closeSession(id);
    };
    if (!m_rootView) {
        if (!session->closeNeedsQuestion())
            close();
        return;
    }
    // A sheet inside the panel, not a window of its own: the panel keeps the keyboard, and a
    // request while one is open brings that one forward.
    TabDialogs::requestClose(m_rootView->expandedView(), m_state->preferences().theme(), *session,
                             TabDialogs::CloseDefault::closeTab, close);
}

} // namespace wendlark
