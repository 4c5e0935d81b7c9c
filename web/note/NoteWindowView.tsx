import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent } from 'react'

import { useNotesState, useSettingsState } from '../core/model-hooks'
import { noteColorVars } from '../core/note-colors'
import { noteTitle, tagCounts } from '../core/note-text'
import { loadRichEditorOnFirstTouch } from '../editor'
import { discard, openLibrary } from './commands'
import { openNoteMenu, sessionNote } from './menu/open-note-menu'
import type { NotePage } from './page/note-page'
import type { NoteWindowStart } from './page/start-up'
import { NoteSession } from './session/note-session'
import { realNotePage, shellStart } from './session/real-session'
import { barContent } from './view/bar-content'
import { holdWhileFocused } from './view/hold-while-focused'
import { NoteBar } from './view/NoteBar'
import { NotePanel } from './view/NotePanel'

// Read once, when the page's script loads.
const SHELL_START = shellStart()

export interface NoteWindowViewProps {
  noteId: string
  /** How the shell asked the window to start; the shell's initialisation global by default. */
  start?: NoteWindowStart
  /** The window geometry and gestures; the real window by default. */
  createPage?: (noteId: string) => NotePage
  /**
   * The page's running session, when the collapsed bar ran it before this view took over; without
   * it the view makes and runs its own.
   */
  session?: NoteSession
}

function insideEditableField(target: EventTarget | null): boolean {
  for (let el = target as HTMLElement | null; el !== null && el.nodeType === 1; el = el.parentElement) {
    if (el.tagName === 'TEXTAREA' || el.tagName === 'INPUT' || el.isContentEditable) return true
    const editable = el.getAttribute('contenteditable')
    if (editable !== null && editable !== 'false') return true
  }
  return false
}

/** The page of a note window: the bar, or expanded, the panel with the note's editor. */
export function NoteWindowView({ noteId, start = SHELL_START, createPage = realNotePage, session: given }: NoteWindowViewProps) {
  const [session] = useState(() => given ?? new NoteSession(noteId, createPage(noteId), start))
  useEffect(() => (given === undefined ? session.start() : undefined), [session])
  const notes = session.notes
  const page = session.page
  useNotesState(notes)
  const settings = useSettingsState(session.settings)
  const { expanded, expanding, typeAhead } = useSyncExternalStore(session.subscribe, session.getSnapshot)
  const toggleExpanded = session.toggle
  const [popoverOpen, setPopoverOpen] = useState(false)
  useEffect(() => {
    if (!expanded) setPopoverOpen(false)
  }, [expanded])

  const allNotes = notes.notes
  const { note, actions } = sessionNote(session)
  const title = note ? noteTitle(note) : '…'
  const sizeName = settings?.barSize ?? 'small'
  // The tag field's suggestions need every note; the page holds only its own note otherwise.
  useEffect(() => (expanded ? holdWhileFocused(document, '.tag-input', () => notes.holdList()) : undefined), [notes, expanded])
  const tagSuggestions = useMemo(() => tagCounts(allNotes).map(([tag]) => tag), [allNotes])
  // The key listener reads the newest actions without being rebuilt on every render.
  const latestActions = useRef(actions)
  latestActions.current = actions

  // The editor's code loads on demand: from the bar's first press (a double-click's first half) or
  // focus, so an expand seldom waits for it; keys typed before it is ready wait for it.
  useEffect(() => loadRichEditorOnFirstTouch(), [])

  useEffect(() => {
    if (!expanded) return
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        if (popoverOpen) setPopoverOpen(false)
        else void toggleExpanded(false)
      } else if (event.ctrlKey && (event.key === 'n' || event.key === 'N')) {
        event.preventDefault()
        latestActions.current.newNote()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [expanded, popoverOpen, toggleExpanded])

  const onMouseDown = useMemo(() => page.barMouseDown(() => void toggleExpanded()), [page, toggleExpanded])

  const openMenu = (event: MouseEvent) => {
    // In the editor and the tag field the browser's own menu (copy, paste, spelling) stays.
    if (insideEditableField(event.target)) return
    event.preventDefault()
    void openNoteMenu(session)
  }

  const colorVars = noteColorVars(note)
  if (!expanded) {
    return (
      <NoteBar
        sizeName={sizeName}
        content={barContent(sizeName, note, title)}
        title={title}
        colorVars={colorVars}
        tooltip={!expanding}
        onMouseDown={onMouseDown}
        onContextMenu={openMenu}
      />
    )
  }
  return (
    <NotePanel
      note={note}
      notes={notes}
      error={notes.error}
      title={title}
      colorVars={colorVars}
      tagSuggestions={tagSuggestions}
      typeAhead={typeAhead}
      popoverOpen={popoverOpen}
      onHeadMouseDown={onMouseDown}
      onContextMenu={openMenu}
      onNewNote={actions.newNote}
      onTogglePopover={() => setPopoverOpen((open) => !open)}
      onClosePopover={() => setPopoverOpen(false)}
      onOpenLibrary={() => discard(openLibrary())}
      onCollapse={() => void toggleExpanded(false)}
      onHide={actions.hide}
      onTrash={actions.trash}
      onResizeMouseDown={(event) => page.startPanelResize(event)}
    />
  )
}

export default NoteWindowView
