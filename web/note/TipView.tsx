import { useEffect } from 'react'

import { currentWindow } from '../shell/bridge'

/** How long a tip stays when nobody clicks it. */
export const TIP_LIFETIME_MS = 10_000

function tipText(): string {
  const text = (window as { __WISPLET_TIP__?: unknown }).__WISPLET_TIP__
  return typeof text === 'string' ? text : ''
}

const closeTip = () => void currentWindow.close().catch(() => {})

/** The one-line hint window beside a bar; it closes on any click on it, or by itself. */
export function TipView() {
  useEffect(() => {
    const timer = setTimeout(closeTip, TIP_LIFETIME_MS)
    return () => clearTimeout(timer)
  }, [])
  return (
    <div className="tip" title="클릭하면 닫혀요" onClick={closeTip}>
      <span className="tip-icon">💡</span>
      <span className="tip-text">{tipText()}</span>
      {/* No action of its own: a click on it is a click on the tip. */}
      <button type="button" className="tip-ok">
        알겠어요
      </button>
    </div>
  )
}

export default TipView
