import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react'

import { useNotesModel, useSettingsModel } from '../core/model-hooks'
import type { Note } from '../core/note'
import { noteColor, noteColorVars } from '../core/note-colors'
import { filterNotes, noteTitle, tagCounts } from '../core/note-text'
import { barSizes, panelSizes, type SizeEntry } from '../core/settings'
import { loadRichEditorOnFirstTouch, TypeAhead } from '../editor'
import { arrangeNotes, discard, openLibrary, openSettings, showAllNotes, showNote } from './commands'
import type { Size } from './geometry/types'
import { buildNoteMenu } from './menu/note-menu'
import { popupMenu } from './menu/popup-menu'
import { browserEnvironment, createNotePage, type NotePage } from './page/note-page'
import { readNoteWindowStart, type NoteWindowStart } from './page/start-up'
import { bridgeNoteCommands, bridgeNoteWindow } from './platform/bridge-note-window'
import { savedStateIn } from './platform/saved-state'
import { barContent } from './view/bar-content'
import { effectiveOnTop, noteActions } from './view/note-actions'
import { NoteBar } from './view/NoteBar'
import { NotePanel } from './view/NotePanel'

// The shell's initialisation script sets this before the page's script runs; read it once.
const SHELL_START = readNoteWindowStart((window as { __WISPLET__?: unknown }).__WISPLET__)

export interface NoteWindowViewProps {
  noteId: string
  /** How the shell asked the window to start; the shell's initialisation global by default. */
  start?: NoteWindowStart
  /** The window geometry and gestures; the real window by default. */
  createPage?: (noteId: string) => NotePage
}

function realNotePage(noteId: string): NotePage {
  return createNotePage({
    noteId,
    window: bridgeNoteWindow(),
    commands: bridgeNoteCommands(),
    saved: savedStateIn(),
    env: browserEnvironment(),
  })
}

const sizeOf = (entry: SizeEntry | undefined, fallback: SizeEntry): Size => {
  const e = entry ?? fallback
  return { w: e.width, h: e.height }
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
export function NoteWindowView({ noteId, start = SHELL_START, createPage = realNotePage }: NoteWindowViewProps) {
  const notes = useNotesModel()
  const settingsModel = useSettingsModel()
  const settings = settingsModel.settings
  const [page] = useState(() => createPage(noteId))

  const [expanded, setExpandedView] = useState(false)
  const [popoverOpen, setPopoverOpen] = useState(false)
  const expandedRef = useRef(false)
  const toggleRunning = useRef(false)
  // One per expand: keys typed from the double-click until the panel's editor has the focus.
  const [typeAhead, setTypeAhead] = useState(() => new TypeAhead())
  const typeAheadRef = useRef(typeAhead)

  const allNotes = notes.notes
  const note: Note | null = allNotes.find((n) => n.id === noteId) ?? null
  const onTop = effectiveOnTop(note, settings?.alwaysOnTop)
  const title = note ? noteTitle(note) : '…'
  const sizeName = settings?.barSize ?? 'small'
  const tagSuggestions = useMemo(() => tagCounts(allNotes).map(([tag]) => tag), [allNotes])
  const actions = noteActions(notes, noteId, note, onTop)
  // The key listener reads the newest actions without being rebuilt on every render.
  const latestActions = useRef(actions)
  latestActions.current = actions

  const toggleExpanded = useCallback(
    async (want?: boolean) => {
      const target = want ?? !expandedRef.current
      // One toggle at a time: the window geometry of the first must finish before the next starts.
      if (toggleRunning.current || target === expandedRef.current) return
      toggleRunning.current = true
      try {
        if (target) {
          const keys = new TypeAhead()
          keys.start()
          typeAheadRef.current = keys
          setTypeAhead(keys)
          await page.setExpanded(true)
          expandedRef.current = true
          setExpandedView(true)
        } else {
          typeAheadRef.current.cancel()
          expandedRef.current = false
          setExpandedView(false)
          setPopoverOpen(false)
          void notes.flush()
          await page.setExpanded(false)
        }
      } catch {
        // The window stays as far as it got; the next toggle starts from the view's state.
        if (!expandedRef.current) typeAheadRef.current.cancel()
      } finally {
        toggleRunning.current = false
      }
    },
    [page, notes],
  )

  // Size settings first, so that placement below already uses the settings' sizes.
  const barSizeName = settings?.barSize
  const panelSizeName = settings?.panelSize
  useEffect(() => {
    if (barSizeName === undefined || panelSizeName === undefined) return
    const bar = sizeOf(barSizes[barSizeName], barSizes.small)
    const panel = sizeOf(panelSizes[panelSizeName], panelSizes.medium)
    void page.applySizeSettings(bar, panel).catch(() => {})
  }, [page, barSizeName, panelSizeName])

  const settingsLoaded = settings !== null
  useEffect(() => {
    if (!settingsLoaded) return
    return page.start(start, () => toggleExpanded(true))
    // The wiring runs once, when the settings first arrive, and lives as long as the page.
  }, [settingsLoaded])

  useEffect(() => page.watchFocus(), [page])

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
    const others = filterNotes(allNotes, { query: '', tags: [], trash: false })
      .filter((n) => n.id !== noteId)
      .map((n) => ({ id: n.id, title: noteTitle(n), hidden: n.hidden === true }))
    const menu = buildNoteMenu({
      expanded: expandedRef.current,
      pinned: note?.pinned === true,
      onTop,
      colorId: noteColor(note).id,
      otherNotes: others,
      actions: {
        toggleExpanded: () => void toggleExpanded(),
        newNote: actions.newNote,
        showNote: (id) => discard(showNote(id)),
        showAllNotes: () => discard(showAllNotes()),
        openLibrary: () => discard(openLibrary()),
        arrange: (mode) => discard(mode === 'below' ? arrangeNotes(mode, noteId) : arrangeNotes(mode)),
        setColor: actions.setColor,
        toggleOnTop: actions.toggleOnTop,
        togglePinned: actions.togglePinned,
        resetPanelSize: () => discard(page.resetPanelSize()),
        hide: actions.hide,
        trash: actions.trash,
        openSettings: () => discard(openSettings()),
      },
    })
    void popupMenu(menu)
  }

  const colorVars = noteColorVars(note)
  if (!expanded) {
    return (
      <NoteBar
        sizeName={sizeName}
        content={barContent(sizeName, note, title)}
        title={title}
        colorVars={colorVars}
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
