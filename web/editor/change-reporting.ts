/**
 * Decides which serialisations of the document are reported as changes. Opening a note must not
 * count as editing it: the serialisation of the freshly opened document is remembered, and changes
 * that serialise to exactly it (placing the cursor, a selection, an undo back to the start) are not
 * reported until the first one that differs. From then on every change is reported.
 */
export class ChangeReporting {
  private initialHtml: string | null

  constructor(initialHtml: string) {
    this.initialHtml = initialHtml
  }

  /** Whether a change whose serialisation is `html` should be reported. */
  shouldReport(html: string): boolean {
    if (this.initialHtml === null) return true
    if (html === this.initialHtml) return false
    this.initialHtml = null
    return true
  }
}
