// Every page of the desktop program runs in one web process, one task at a time: a page's timer
// runs late while other pages work. Timers that keep running on time mean the process is idle.

export interface QuietOptions {
  /** Milliseconds between checks. */
  every?: number
  /** How late a timer may run and still count as on time. */
  slack?: number
  /** Checks on time in a row that make the process quiet. */
  inARow?: number
  now?: () => number
  setTimer?: (run: () => void, ms: number) => unknown
}

/** Resolves once `inARow` timers in a row have run within `slack` ms of when they were due. */
export function whenProcessQuiet({
  every = 100,
  slack = 15,
  inARow = 5,
  now = () => performance.now(),
  setTimer = (run, ms) => setTimeout(run, ms),
}: QuietOptions = {}): Promise<void> {
  return new Promise((resolve) => {
    let onTime = 0
    const check = (due: number) => {
      const late = now() - due
      onTime = late <= slack ? onTime + 1 : 0
      if (onTime >= inARow) return resolve()
      const next = now() + every
      setTimer(() => check(next), every)
    }
    const first = now() + every
    setTimer(() => check(first), every)
  })
}
