// The layout toggle's two icons, drawn in the current text colour.

export function GridIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" fill="currentColor" aria-hidden="true">
      <rect x="2" y="2" width="6" height="6" rx="1" />
      <rect x="10" y="2" width="6" height="6" rx="1" />
      <rect x="2" y="10" width="6" height="6" rx="1" />
      <rect x="10" y="10" width="6" height="6" rx="1" />
    </svg>
  )
}

export function ListIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" fill="currentColor" aria-hidden="true">
      <rect x="2" y="3" width="14" height="2.4" rx="1" />
      <rect x="2" y="7.8" width="14" height="2.4" rx="1" />
      <rect x="2" y="12.6" width="14" height="2.4" rx="1" />
    </svg>
  )
}
