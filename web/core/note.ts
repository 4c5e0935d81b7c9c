// The note record as the page handles it. Stored notes may lack keys or carry others; readers
// treat a missing `pinned` as false and a missing time as 0.
export interface Note {
  id: string
  body: string
  html?: string
  tags: string[]
  pinned: boolean
  deleted: boolean
  purged?: boolean
  color?: string
  hidden?: boolean
  onTop?: boolean
  createdAt: number
  updatedAt: number
}

/** The text of a failure, whether the shell rejected with a string or the browser threw. */
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure
  if (failure instanceof Error) return failure.message
  return String(failure)
}
