import type { MenuItem } from '../../shell/bridge'
import { noteColors } from '../../core/note-colors'
import type { ArrangeMode } from '../commands'

/** Longest list of other notes the menu shows. */
export const MENU_NOTE_LIMIT = 30

export interface MenuNoteEntry {
  id: string
  title: string
  hidden: boolean
}

export interface NoteMenuActions {
  toggleExpanded(): void
  newNote(): void
  showNote(id: string): void
  showAllNotes(): void
  openLibrary(): void
  arrange(mode: ArrangeMode): void
  setColor(colorId: string): void
  toggleOnTop(): void
  togglePinned(): void
  resetPanelSize(): void
  hide(): void
  trash(): void
  openSettings(): void
}

export interface NoteMenuInput {
  expanded: boolean
  pinned: boolean
  onTop: boolean
  /** The colour the note shows, as the colour table resolves it. */
  colorId: string
  /** The other notes outside the trash, in list order; the menu keeps the first 30. */
  otherNotes: readonly MenuNoteEntry[]
  actions: NoteMenuActions
}

export interface BuiltMenu {
  items: MenuItem[]
  /** What each item id does when it is chosen. */
  actions: Map<string, () => void>
}

/** The note's native menu, built anew for each popup. */
export function buildNoteMenu(input: NoteMenuInput): BuiltMenu {
  const actions = new Map<string, () => void>()
  const item = (id: string, text: string, run: () => void): MenuItem => {
    actions.set(id, run)
    return { kind: 'item', id, text }
  }
  const check = (id: string, text: string, checked: boolean, run: () => void): MenuItem => {
    actions.set(id, run)
    return { kind: 'check', id, text, checked }
  }
  const separator: MenuItem = { kind: 'separator' }
  const a = input.actions

  const listed = input.otherNotes.slice(0, MENU_NOTE_LIMIT)
  const noteList: MenuItem[] =
    listed.length === 0
      ? [{ kind: 'item', id: 'notes:none', text: '다른 메모가 없어요', enabled: false }]
      : listed.map((n, i) => item(`show:${i}`, (n.hidden ? '(숨김) ' : '') + n.title, () => a.showNote(n.id)))

  const items: MenuItem[] = [
    item('toggle', input.expanded ? '접기' : '펼치기', a.toggleExpanded),
    item('new', '새 메모', a.newNote),
    separator,
    { kind: 'submenu', text: '메모 목록', items: noteList },
    item('show-all', '메모 모두 보이기', a.showAllNotes),
    item('library', '전체 노트 창 열기', a.openLibrary),
    separator,
    {
      kind: 'submenu',
      text: '정렬',
      items: [
        item('arrange:below', '이 메모 아래로 모두 붙이기', () => a.arrange('below')),
        item('arrange:right', '화면 오른쪽에 정렬', () => a.arrange('right')),
        item('arrange:left', '화면 왼쪽에 정렬', () => a.arrange('left')),
      ],
    },
    {
      kind: 'submenu',
      text: '색상',
      items: noteColors.map((c) => check(`color:${c.id}`, c.name, c.id === input.colorId, () => a.setColor(c.id))),
    },
    check('on-top', '항상 위에 표시', input.onTop, a.toggleOnTop),
    check('pin', '목록 맨 위에 고정', input.pinned, a.togglePinned),
    ...(input.expanded ? [item('reset-size', '펼친 크기 초기화', a.resetPanelSize)] : []),
    separator,
    item('hide', '화면에서 숨기기', a.hide),
    item('trash', '휴지통으로', a.trash),
    separator,
    item('settings', '설정…', a.openSettings),
  ]
  return { items, actions }
}
