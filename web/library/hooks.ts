import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type RefObject } from 'react'
import { FIRST_ROWS, ROWS_PER_STEP } from './list-rows'

/** Whether a media query matches, following changes of the match. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (notify: () => void) => {
      const list = window.matchMedia?.(query)
      if (!list) return () => {}
      list.addEventListener('change', notify)
      return () => list.removeEventListener('change', notify)
    },
    [query],
  )
  return useSyncExternalStore(subscribe, () => window.matchMedia?.(query).matches ?? false)
}

export interface Toast {
  text: string
  undo?: () => void
}

/** Milliseconds a toast stays. */
export const TOAST_MS = 4000

/** One toast at a time: a new one replaces the shown one and stays its own four seconds. */
export function useToast(): { toast: Toast | null; showToast: (toast: Toast) => void; dismissToast: () => void } {
  const [toast, setToast] = useState<Toast | null>(null)
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined)
  const dismissToast = useCallback(() => {
    clearTimeout(timer.current)
    setToast(null)
  }, [])
  const showToast = useCallback((next: Toast) => {
    clearTimeout(timer.current)
    setToast(next)
    timer.current = setTimeout(() => setToast(null), TOAST_MS)
  }, [])
  useEffect(() => () => clearTimeout(timer.current), [])
  return { toast, showToast, dismissToast }
}

/**
 * Rows are added while fewer than this many pixels of them are left below the visible part. Less
 * than the row of cards below the visible ones at the usual window size (about 220 px), so that
 * the first rows do not grow at once.
 */
const ROOM_BELOW_PX = 200

/**
 * How many of `total` rows to draw: a first step, more as the scroll area nears its end or while
 * the drawn rows do not fill it. A new `resetKey` (another filter or layout) starts again.
 */
export function useGrowingWindow(total: number, resetKey: string, scroller: RefObject<HTMLElement | null>): number {
  const [limit, setLimit] = useState(FIRST_ROWS)
  const [key, setKey] = useState(resetKey)
  if (key !== resetKey) {
    setKey(resetKey)
    setLimit(FIRST_ROWS)
  }
  const drawn = Math.min(limit, total)

  // The rows in the page as last committed, which is what a read of the list's layout measures.
  // Growth is one step past them, so checks that read the same layout before the grown rows are
  // drawn (the check after a render, a scroll event, the area's resize) ask for the same rows
  // rather than a step each. Read from here, the check never changes, so its listeners stay.
  const committed = useRef({ drawn, total })
  useLayoutEffect(() => {
    committed.current = { drawn, total }
  })
  const growIfNearEnd = useCallback(() => {
    const element = scroller.current
    const { drawn, total } = committed.current
    if (!element || drawn >= total) return
    const left = element.scrollHeight - element.scrollTop - element.clientHeight
    if (left < ROOM_BELOW_PX) setLimit((current) => Math.max(current, drawn + ROWS_PER_STEP))
  }, [scroller])

  useEffect(() => {
    const element = scroller.current
    if (!element) return
    element.addEventListener('scroll', growIfNearEnd, { passive: true })
    return () => element.removeEventListener('scroll', growIfNearEnd)
  }, [scroller, growIfNearEnd])

  // Another filter shows its notes from the top; the scroll position of the last one means nothing.
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0
  }, [scroller, resetKey])

  // A list that does not overflow its area can never be scrolled, so growth cannot wait for a
  // scroll: after every render, and whenever the area changes size (a bigger window, the other
  // layout), rows that leave the end of the area in view get more.
  useEffect(() => {
    growIfNearEnd()
  })
  useEffect(() => {
    const element = scroller.current
    if (!element || typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver(growIfNearEnd)
    observer.observe(element)
    return () => observer.disconnect()
  }, [scroller, growIfNearEnd])

  return drawn
}
