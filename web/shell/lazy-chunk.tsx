// Views whose code is a chunk of its own, loaded on first use. In the hosted web app a chunk can
// fail to load (offline, or gone after a deploy): the view then shows a short notice in its place
// with a button to try again, and the rest of the page keeps working. Any other failure of the
// view still reaches the page's crash screen.
import { Component, lazy, useState, type ComponentType, type ReactNode } from 'react'

/** The load of a chunk failed; its `cause` is the browser's own error. */
export class ChunkLoadError extends Error {
  constructor(cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause), { cause })
    this.name = 'ChunkLoadError'
  }
}

interface ChunkBoundaryProps {
  children: ReactNode
  onRetry: () => void
}

class ChunkBoundary extends Component<ChunkBoundaryProps, { failure: unknown }> {
  state = { failure: null as unknown }

  static getDerivedStateFromError(failure: unknown) {
    return { failure }
  }

  render(): ReactNode {
    const { failure } = this.state
    if (failure === null) return this.props.children
    // Not a load failure: the crash screen above handles it.
    if (!(failure instanceof ChunkLoadError)) throw failure
    const retry = () => {
      this.props.onRetry()
      this.setState({ failure: null })
    }
    return (
      <div className="chunk-failed" role="alert">
        <p>이 부분을 불러오지 못했어요. 네트워크에 연결된 뒤 다시 시도해 주세요.</p>
        <button type="button" onClick={retry}>
          다시 시도
        </button>
      </div>
    )
  }
}

/**
 * A view loaded by `load` on first render; a failed load shows the notice in its place. A load
 * that failed once is asked again on "다시 시도" (React keeps a failed lazy view failed for good).
 */
export function lazyChunk<P extends object>(load: () => Promise<{ default: ComponentType<P> }>): ComponentType<P> {
  const makeView = () =>
    lazy(() =>
      load().catch((failure: unknown) => {
        throw new ChunkLoadError(failure)
      }),
    )
  let View = makeView()
  return function LazyChunk(props: P) {
    const [, setAttempt] = useState(0)
    const retry = () => {
      View = makeView()
      setAttempt((n) => n + 1)
    }
    return (
      <ChunkBoundary onRetry={retry}>
        <View {...props} />
      </ChunkBoundary>
    )
  }
}
