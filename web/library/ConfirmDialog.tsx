import { useEffect, useRef } from 'react'

export interface ConfirmQuestion {
  question: string
  /** The text of the button that says yes. */
  confirmLabel: string
  onConfirm: () => void
}

export interface ConfirmDialogProps extends ConfirmQuestion {
  onCancel: () => void
}

/**
 * A question in the page's own modal: the button that says yes takes the focus, so Enter confirms;
 * Escape, "취소" and the backdrop cancel.
 */
export function ConfirmDialog({ question, confirmLabel, onConfirm, onCancel }: ConfirmDialogProps) {
  const confirmButton = useRef<HTMLButtonElement>(null)
  const cancelButton = useRef<HTMLButtonElement>(null)
  useEffect(() => confirmButton.current?.focus(), [])
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault()
        onCancel()
      } else if (event.key === 'Enter' && event.target !== cancelButton.current) {
        // Enter means yes, except on "취소", which answers it with its own click.
        event.preventDefault()
        onConfirm()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [onConfirm, onCancel])
  return (
    <div className="modal-backdrop" onClick={onCancel}>
      <div className="modal confirm" role="alertdialog" aria-modal="true" aria-label={question} onClick={(event) => event.stopPropagation()}>
        <p className="confirm-question">{question}</p>
        <div className="confirm-buttons">
          <button type="button" ref={cancelButton} className="text-btn" onClick={onCancel}>
            취소
          </button>
          <button type="button" ref={confirmButton} className="primary danger" onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  )
}
