/** The highlighter colours of the toolbar, in the order shown, with the tooltip of each. */
export const highlightPens: ReadonlyArray<{ color: string; name: string }> = [
  { color: '#fff176', name: '노랑' },
  { color: '#b9f6ca', name: '초록' },
  { color: '#ffc1e3', name: '분홍' },
  { color: '#b3e5fc', name: '파랑' },
]

/** The pen colour the toolbar shows when the selection has no coloured highlight. */
export const defaultPenColor = highlightPens[0].color
