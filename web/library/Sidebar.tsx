import type { SyncStatus } from '../shell/page-modules'
import { buildSettings } from '../sync/build-settings'
import { TagFilter } from './TagFilter'

export interface SidebarProps {
  inTrash: boolean
  selectedTags: readonly string[]
  /** Null (nothing shown) until every note is in, as are the counts. */
  tags: ReadonlyArray<readonly [string, number]> | null
  allCount: number | null
  trashCount: number | null
  sync: SyncStatus
  desktop: boolean
  onAll: () => void
  onTrash: () => void
  onToggleTag: (tag: string) => void
  onOpenAccount: () => void
  onOpenSettings: () => void
}

/** The brand, the two lists, the tags, and at the bottom the sync line with settings or, when the build names one, the download link. */
export function Sidebar(props: SidebarProps) {
  const { inTrash, selectedTags, sync } = props
  const allOn = !inTrash && selectedTags.length === 0
  return (
    <nav className="sidebar">
      <div className="brand">Wisplet</div>
      <button type="button" className={allOn ? 'nav on' : 'nav'} onClick={props.onAll}>
        <span>모든 노트 </span>
        <span className="count">{props.allCount}</span>
      </button>
      <button type="button" className={inTrash ? 'nav on' : 'nav'} onClick={props.onTrash}>
        <span>휴지통 </span>
        <span className="count">{props.trashCount}</span>
      </button>
      <div className="side-label">태그</div>
      {props.tags === null ? null : props.tags.length > 0 ? (
        <TagFilter tags={props.tags} active={inTrash ? [] : selectedTags} onToggle={props.onToggleTag} />
      ) : (
        <div className="side-hint">노트에 태그를 달면 여기에 보여요</div>
      )}
      <div className="side-bottom">
        {sync.configured && (
          <button type="button" className="nav sync-line" title={sync.error ?? undefined} onClick={props.onOpenAccount}>
            <span className={`sync-dot ${sync.user !== null ? sync.state : 'out'}`} />
            <span className="sync-text">{sync.user?.email || '로그인하고 동기화'}</span>
          </button>
        )}
        {props.desktop ? (
          <button type="button" className="nav" onClick={props.onOpenSettings}>
            설정
          </button>
        ) : buildSettings.downloadUrl ? (
          <a className="nav" href={buildSettings.downloadUrl}>
            Windows 앱 받기
          </a>
        ) : null}
      </div>
    </nav>
  )
}
