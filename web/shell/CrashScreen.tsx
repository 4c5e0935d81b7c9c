import { Component, type ErrorInfo, type ReactNode } from 'react'

export interface CrashScreenProps {
  children: ReactNode
  /** Reloads the page; the real reload unless a test passes its own. */
  reload?: () => void
}

interface CrashScreenState {
  caught: boolean
  error: unknown
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

const reloadPage = () => window.location.reload()

/**
 * Shows the view until rendering it throws, then a short notice with a reload button. There is
 * no way back but the reload; saved notes are safe in storage either way.
 */
export class CrashScreen extends Component<CrashScreenProps, CrashScreenState> {
  state: CrashScreenState = { caught: false, error: null }

  static getDerivedStateFromError(error: unknown): CrashScreenState {
    return { caught: true, error }
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('the view failed to render', error, info.componentStack)
  }

  render(): ReactNode {
    if (!this.state.caught) return this.props.children
    return (
      <div className="crash">
        <p>화면을 그리다 문제가 생겼어요. 메모는 저장돼 있어요.</p>
        <button type="button" onClick={this.props.reload ?? reloadPage}>
          다시 불러오기
        </button>
        <pre>{messageOf(this.state.error)}</pre>
      </div>
    )
  }
}
