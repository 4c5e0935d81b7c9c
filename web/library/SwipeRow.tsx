import { useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react'

import { idleSwipe, swipeDown, swipeMove, swipeOffset, swipeUp, type SwipeState } from './swipe-gesture'

export interface SwipeActions {
  onSwipeLeft?: (id: string) => void
  onSwipeRight?: (id: string) => void
}

export interface SwipeRowProps {
  id: string
  className: string
  style?: CSSProperties
  actions?: SwipeActions
  /** The background shown while swiping right. */
  rightLabel?: string
  onClick: () => void
  /** The element that holds the row: an item of a list, or a block of the card grid. */
  as?: 'li' | 'div'
  children: ReactNode
}

/** A clickable row that, given actions, a finger can swipe left or right to run them. */
export function SwipeRow({ id, className, style, actions, rightLabel = '고정', onClick, as: Holder = 'div', children }: SwipeRowProps) {
  const [gesture, setGesture] = useState<SwipeState>(idleSwipe)
  const gestureRef = useRef<SwipeState>(idleSwipe)
  const swallowNextClick = useRef(false)
  const swipeable = actions !== undefined && (actions.onSwipeLeft !== undefined || actions.onSwipeRight !== undefined)

  const update = (next: SwipeState) => {
    gestureRef.current = next
    setGesture(next)
  }

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    // A swipe whose click never came (the pointer left the row) must not eat the next tap.
    swallowNextClick.current = false
    update(swipeDown(event.pointerType, event.clientX, event.clientY))
  }
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const sides = { left: actions?.onSwipeLeft !== undefined, right: actions?.onSwipeRight !== undefined }
    const { state, started } = swipeMove(gestureRef.current, event.clientX, event.clientY, sides)
    if (started) {
      try {
        event.currentTarget.setPointerCapture(event.pointerId)
      } catch {
        // A pointer that is already gone cannot be captured; the swipe goes on without it.
      }
    }
    if (state !== gestureRef.current) update(state)
  }
  const onPointerUp = () => {
    const { action, swallowClick } = swipeUp(gestureRef.current)
    swallowNextClick.current = swallowClick
    update(idleSwipe)
    if (action === 'left') actions?.onSwipeLeft?.(id)
    if (action === 'right') actions?.onSwipeRight?.(id)
  }
  const onPointerCancel = () => update(idleSwipe)

  const click = () => {
    if (swallowNextClick.current) {
      swallowNextClick.current = false
      return
    }
    onClick()
  }
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault()
      onClick()
    }
  }

  const rowProps = { role: 'button', tabIndex: 0, onClick: click, onKeyDown }
  if (!swipeable) {
    return (
      <Holder className={className} style={style} {...rowProps}>
        {children}
      </Holder>
    )
  }
  const offset = swipeOffset(gesture)
  const wrapClass = ['swipe-wrap', offset < 0 && 'to-left', offset > 0 && 'to-right'].filter(Boolean).join(' ')
  const rowStyle: CSSProperties = gesture.phase === 'swiping' ? { ...style, transform: `translateX(${offset}px)`, transition: 'none' } : { ...style }
  return (
    <Holder className={wrapClass}>
      <div className="swipe-bg left">휴지통</div>
      <div className="swipe-bg right">{rightLabel}</div>
      <div
        className={className}
        style={rowStyle}
        {...rowProps}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
      >
        {children}
      </div>
    </Holder>
  )
}
