// Views whose code is a chunk of its own, loaded on first use. In the hosted web app a chunk can
// fail to load (offline, or gone after a deploy): the view then shows a short notice in its place
// with a button that loads the page again, and the rest of the page keeps working. A failure of
// the loaded view itself still reaches the page's crash screen.
import { lazy, type ComponentType } from 'react'

const reloadPage = () => window.location.reload()

/** What stands in the place of a view whose code could not be loaded. */
function ChunkUnavailable() {
  return (
    <div className="chunk-failed" role="alert">
      <p>이 부분을 불러오지 못했어요. 네트워크에 연결된 뒤 다시 불러와 주세요.</p>
      <button type="button" onClick={reloadPage}>
        다시 불러오기
      </button>
    </div>
  )
}

/**
 * A view loaded by `load` on first render; a failed load shows the notice in its place. React is
 * handed the view itself, with nothing around it, so a loaded view comes up as it always did.
 */
export function lazyChunk<P extends object>(load: () => Promise<{ default: ComponentType<P> }>): ComponentType<P> {
  return lazy(() =>
    load().catch((failure: unknown) => {
      console.error('a part of the page could not be loaded', failure)
      return { default: ChunkUnavailable as ComponentType<P> }
    }),
  )
}
