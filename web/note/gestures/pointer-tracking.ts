/** Mouse moves and the mouse-up on the page's window until stopped; returns the stop function. */
export function trackPointer(
  target: EventTarget,
  handlers: { move(event: MouseEvent): void; up(event: MouseEvent): void },
): () => void {
  const move = (e: Event) => handlers.move(e as MouseEvent)
  const up = (e: Event) => handlers.up(e as MouseEvent)
  target.addEventListener('mousemove', move)
  target.addEventListener('mouseup', up)
  return () => {
    target.removeEventListener('mousemove', move)
    target.removeEventListener('mouseup', up)
  }
}
