import { useCallback, useEffect, useMemo, useRef, useState } from 'react'

import { errorText, useNotesModel, useNotesState, useSettingsModel } from '../core'
import { discard, openSettings, showNote } from '../note/commands'
import { savedStateIn } from '../note/platform/saved-state'
import { isDesktop } from '../shell/bridge'
import { notConfiguredStatus, pageModules, type SyncStatus } from '../shell/page-modules'
import { carriesDrawer, carriesNote, placeOf, recordDrawer, recordNote } from './browser-history'
import { ConfirmDialog, type ConfirmQuestion } from './ConfirmDialog'
import { EditorColumn } from './EditorColumn'
import { useGrowingWindow, useMediaQuery, useToast } from './hooks'
import { GridIcon, ListIcon } from './LayoutIcons'
import { FIRST_ROWS } from './list-rows'
import {
  defaultColorOf,
  defaultOnTop,
  isTrashed,
  listTitle,
  noteCounts,
  selectedNote,
  shownNotes,
  tagCounts,
  type LibraryFilter,
} from './library-derived'
import { NoteCards, NoteList } from './NoteList'
import { Sidebar } from './Sidebar'
import type { SwipeActions } from './SwipeRow'
import { SyncBadge } from './SyncBadge'
import { readLayout, storeLayout, type LibraryLayout } from './view-layout'

/** What the bars keep in the pages' shared storage, by note. */
const barState = savedStateIn()

/** Every note: lists, search, tags, trash and the editor of the open note. */
export function LibraryView() {
  // The first rows come first, the whole list once they are drawn: a large library opens at once.
  const model = useNotesModel({ listHead: FIRST_ROWS })
  const { notes, loaded, complete, error } = useNotesState(model)
  const settings = useSettingsModel().settings
  const desktop = isDesktop
  const narrow = useMediaQuery('(max-width: 720px)')
  const coarse = useMediaQuery('(pointer: coarse)')

  const [filter, setFilter] = useState<LibraryFilter>('all')
  const [selectedTags, setSelectedTags] = useState<string[]>([])
  const [query, setQuery] = useState('')
  const [selectedId, setSelectedId] = useState<string | null>(null)
  const [createdId, setCreatedId] = useState<string | null>(null)
  const [layout, setLayout] = useState<LibraryLayout>(readLayout)
  const [drawerOpen, setDrawerOpen] = useState(false)
  const [accountOpen, setAccountOpen] = useState(false)
  const [moreOpen, setMoreOpen] = useState(false)
  const [sync, setSync] = useState<SyncStatus>(notConfiguredStatus)
  // A failure of the view's own (a new note that could not be made), beside the model's error.
  const [ownError, setOwnError] = useState<string | null>(null)
  const [asking, setAsking] = useState<ConfirmQuestion | null>(null)
  const { toast, showToast, dismissToast } = useToast()

  useEffect(() => pageModules.watchSyncStatus(setSync), [])

  const inTrash = filter === 'trash'
  const defaultColor = defaultColorOf(settings)
  // Until the whole list is in, only the first rows of all notes are known: counts and tags wait,
  // and any other list shows the loading state.
  const tags = useMemo(() => (complete ? tagCounts(notes) : null), [notes, complete])
  const tagNames = useMemo(() => (tags ?? []).map(([tag]) => tag), [tags])
  const shown = useMemo(() => shownNotes(notes, { filter, selectedTags, query }), [notes, filter, selectedTags, query])
  const selected = selectedNote(notes, selectedId, inTrash)
  const counts = useMemo(() => (complete ? noteCounts(notes) : null), [notes, complete])
  const listKnown = loaded && (complete || (!inTrash && selectedTags.length === 0 && query.trim() === ''))

  // Handlers handed to the memoised rows read the newest values from here, so they never change.
  const latest = useRef({ notes, selectedId })
  latest.current = { notes, selectedId }

  const selectNote = useCallback(
    (id: string, created = false) => {
      setSelectedId(id)
      setCreatedId(created ? id : null)
      setMoreOpen(false)
      if (!desktop) recordNote(window.history, id)
    },
    [desktop],
  )
  const onSelect = useCallback((id: string) => selectNote(id), [selectNote])

  const closeEditor = useCallback(() => {
    setMoreOpen(false)
    if (!desktop && carriesNote(window.history)) window.history.back()
    else setSelectedId(null)
  }, [desktop])

  const openDrawer = () => {
    setDrawerOpen(true)
    if (!desktop) recordDrawer(window.history)
  }
  const closeDrawer = () => {
    if (!desktop && carriesDrawer(window.history)) window.history.back()
    else setDrawerOpen(false)
  }
  const thenCloseDrawer = (action: () => void) => () => {
    action()
    if (drawerOpen) closeDrawer()
  }

  useEffect(() => {
    if (desktop) return
    const onStep = (event: PopStateEvent) => {
      const place = placeOf(event.state)
      setSelectedId(place.noteId)
      setDrawerOpen(place.drawerOpen)
      setMoreOpen(false)
    }
    window.addEventListener('popstate', onStep)
    return () => window.removeEventListener('popstate', onStep)
  }, [desktop])

  const openAccount = () => {
    if (desktop) discard(openSettings())
    else setAccountOpen(true)
  }

  const selectedTagsRef = useRef(selectedTags)
  selectedTagsRef.current = selectedTags
  const newNote = useCallback(() => {
    setFilter('all')
    setQuery('')
    model.create([...selectedTagsRef.current], false).then(
      (id) => {
        setOwnError(null)
        selectNote(id, true)
      },
      (failure: unknown) => setOwnError(errorText(failure)),
    )
  }, [model, selectNote])

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey && event.key.toLowerCase() === 'n') {
        event.preventDefault()
        newNote()
      }
    }
    // Caught on the way down, so no field or editor in the window keeps it for itself.
    window.addEventListener('keydown', onKey, true)
    return () => window.removeEventListener('keydown', onKey, true)
  }, [newNote])

  const toTrash = useCallback(
    (id: string) => {
      model.trash(id)
      if (latest.current.selectedId === id) closeEditor()
      showToast({ text: '휴지통으로 옮겼어요', undo: () => model.restore(id) })
    },
    [model, closeEditor, showToast],
  )

  const togglePin = useCallback(
    (id: string) => {
      const note = latest.current.notes.find((n) => n.id === id)
      if (!note) return
      const wasPinned = note.pinned === true
      model.update(id, { pinned: !wasPinned })
      showToast({ text: wasPinned ? '고정을 풀었어요' : '맨 위에 고정했어요' })
    },
    [model, showToast],
  )

  // A purged note's bar never comes back; the place and panel size kept for it would otherwise
  // stay in the pages' storage (and in every page's copy of it) for good.
  const purgeWithBar = (id: string) => {
    model.purge(id)
    barState.forgetNote(id)
  }

  const emptyTrash = () => {
    const trashed = notes.filter(isTrashed)
    if (trashed.length === 0) return
    setAsking({
      question: `휴지통의 노트 ${trashed.length}개를 영구 삭제할까요? 되돌릴 수 없어요.`,
      confirmLabel: '휴지통 비우기',
      onConfirm: () => {
        setAsking(null)
        for (const note of trashed) purgeWithBar(note.id)
        setSelectedId(null)
        showToast({ text: '휴지통을 비웠어요' })
      },
    })
  }

  const purgeNote = (id: string) => {
    setAsking({
      question: '이 노트를 영구 삭제할까요?',
      confirmLabel: '영구 삭제',
      onConfirm: () => {
        setAsking(null)
        purgeWithBar(id)
        closeEditor()
      },
    })
  }
  const cancelAsking = useCallback(() => setAsking(null), [])

  const toggleTag = (tag: string) => {
    setFilter('all')
    setSelectedTags((current) => (current.includes(tag) ? current.filter((t) => t !== tag) : [...current, tag]))
  }

  const toggleLayout = () => {
    const next: LibraryLayout = layout === 'cards' ? 'list' : 'cards'
    setLayout(next)
    storeLayout(next)
  }

  const swipe = useMemo<SwipeActions | undefined>(
    () => (coarse && !inTrash ? { onSwipeLeft: toTrash, onSwipeRight: togglePin } : undefined),
    [coarse, inTrash, toTrash, togglePin],
  )

  const scroller = useRef<HTMLDivElement>(null)
  const drawn = useGrowingWindow(shown.length, `${filter}|${selectedTags.join('\u0000')}|${query}|${layout}`, scroller)
  const visible = useMemo(() => (drawn < shown.length ? shown.slice(0, drawn) : shown), [shown, drawn])

  const rootClass = ['library', selected && 'has-selection', drawerOpen && 'drawer-open'].filter(Boolean).join(' ')
  const { AccountView } = pageModules

  return (
    <div className={rootClass}>
      <Sidebar
        inTrash={inTrash}
        selectedTags={selectedTags}
        tags={tags}
        allCount={counts?.allCount ?? null}
        trashCount={counts?.trashCount ?? null}
        sync={sync}
        desktop={desktop}
        onAll={thenCloseDrawer(() => {
          setFilter('all')
          setSelectedTags([])
        })}
        onTrash={thenCloseDrawer(() => setFilter('trash'))}
        onToggleTag={(tag) => thenCloseDrawer(() => toggleTag(tag))()}
        onOpenAccount={thenCloseDrawer(openAccount)}
        onOpenSettings={() => discard(openSettings())}
      />
      <div className="drawer-backdrop" onClick={closeDrawer} />

      <section className="list-col">
        <div className="list-head">
          <button type="button" className="icon-btn menu-btn" aria-label="메뉴" onClick={openDrawer}>
            ☰
          </button>
          <h1 className="list-title">{listTitle(inTrash, selectedTags)}</h1>
          <SyncBadge status={sync} onOpenAccount={openAccount} />
          {layout === 'cards' ? (
            <button type="button" className="icon-btn" title="목록으로 보기" aria-label="목록으로 보기" onClick={toggleLayout}>
              <ListIcon />
            </button>
          ) : (
            <button type="button" className="icon-btn" title="카드로 보기" aria-label="카드로 보기" onClick={toggleLayout}>
              <GridIcon />
            </button>
          )}
          {inTrash ? (
            (counts?.trashCount ?? 0) > 0 && (
              <button type="button" className="text-btn danger empty-trash" onClick={emptyTrash}>
                휴지통 비우기
              </button>
            )
          ) : (
            <button type="button" className="primary new-btn" title="새 노트 (Ctrl+N)" onClick={newNote}>
              + 새 노트
            </button>
          )}
        </div>
        <div className="search-row">
          <input
            className="search"
            type="search"
            placeholder="검색"
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
        </div>
        {(error ?? ownError) !== null && <div className="error">{error ?? ownError}</div>}
        <div className="list-scroll" ref={scroller}>
          {!listKnown ? (
            <div className="empty">
              <span className="spinner" />
              불러오는 중…
            </div>
          ) : shown.length === 0 ? (
            <EmptyState
              inTrash={inTrash}
              filtered={query !== '' || selectedTags.length > 0}
              offerSignIn={sync.configured && sync.user === null}
              onNewNote={newNote}
              onOpenAccount={openAccount}
            />
          ) : layout === 'list' ? (
            <NoteList notes={visible} selectedId={selected?.id ?? null} defaultColor={defaultColor} onSelect={onSelect} swipe={swipe} />
          ) : (
            <NoteCards notes={visible} selectedId={selected?.id ?? null} defaultColor={defaultColor} onSelect={onSelect} swipe={swipe} />
          )}
        </div>
        {!inTrash && (
          <button type="button" className="fab" aria-label="새 노트" onClick={newNote}>
            +
          </button>
        )}
      </section>

      {selected && (
        <EditorColumn
          note={selected}
          model={model}
          inTrash={inTrash}
          narrow={narrow}
          desktop={desktop}
          autoFocus={!coarse || selected.id === createdId}
          tagSuggestions={tagNames}
          defaultOnTop={defaultOnTop(settings)}
          moreOpen={moreOpen}
          onClose={closeEditor}
          onRestore={(id) => model.restore(id)}
          onPurge={purgeNote}
          onShowNote={(id) => discard(showNote(id))}
          onToggleMore={() => setMoreOpen((open) => !open)}
          onCloseMore={() => setMoreOpen(false)}
          onTogglePin={togglePin}
          onTrash={toTrash}
        />
      )}

      {toast && (
        <div className="toast" role="status">
          <span>{toast.text}</span>
          {toast.undo && (
            <button
              type="button"
              onClick={() => {
                toast.undo?.()
                dismissToast()
              }}
            >
              되돌리기
            </button>
          )}
        </div>
      )}

      {asking && <ConfirmDialog {...asking} onCancel={cancelAsking} />}

      {accountOpen && (
        <div className="modal-backdrop" onClick={() => setAccountOpen(false)}>
          <div className="modal" role="dialog" aria-label="계정 · 동기화" onClick={(event) => event.stopPropagation()}>
            <div className="modal-head">
              <h2>계정 · 동기화</h2>
              <button type="button" className="icon-btn" aria-label="닫기" onClick={() => setAccountOpen(false)}>
                ×
              </button>
            </div>
            <AccountView />
          </div>
        </div>
      )}
    </div>
  )
}

interface EmptyStateProps {
  inTrash: boolean
  filtered: boolean
  offerSignIn: boolean
  onNewNote: () => void
  onOpenAccount: () => void
}

function EmptyState({ inTrash, filtered, offerSignIn, onNewNote, onOpenAccount }: EmptyStateProps) {
  if (inTrash) return <div className="empty">휴지통이 비어 있어요</div>
  if (filtered) return <div className="empty">조건에 맞는 노트가 없어요</div>
  return (
    <div className="empty welcome">
      <div className="welcome-note">
        <strong>첫 메모를 써 보세요</strong>
        <span>메모마다 색을 고르고, 체크리스트와 형광펜도 쓸 수 있어요.</span>
      </div>
      <button type="button" className="primary" onClick={onNewNote}>
        + 새 메모
      </button>
      {offerSignIn && (
        <button type="button" className="link" onClick={onOpenAccount}>
          다른 기기에서 쓴 메모가 있다면 로그인하세요
        </button>
      )}
    </div>
  )
}
