// One section of the administrator page that fails to render shows a line in its place; the other
// sections and the header stay.
import { Component, type ErrorInfo, type ReactNode } from 'react'

interface SectionBoundaryProps {
  /** The line shown in the section's place. */
  failed: string
  /** A change of this value (a new result) tries the section again. */
  resetOn: unknown
  children: ReactNode
}

export class SectionBoundary extends Component<SectionBoundaryProps, { caught: boolean }> {
  state = { caught: false }

  static getDerivedStateFromError() {
    return { caught: true }
  }

  componentDidUpdate(previous: SectionBoundaryProps): void {
    if (this.state.caught && previous.resetOn !== this.props.resetOn) this.setState({ caught: false })
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('an administrator page section failed to render', error, info.componentStack)
  }

  render(): ReactNode {
    if (!this.state.caught) return this.props.children
    return (
      <section className="adm-panel">
        <p className="adm-msg error">{this.props.failed}</p>
      </section>
    )
  }
}
