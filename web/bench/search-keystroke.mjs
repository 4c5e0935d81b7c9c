// One search keystroke in the library page, run inside the page (Chromium's and the desktop
// program's library benchmarks both use it): sets the search text, then answers the time until the
// list is laid out again (`update`), until the next frame is drawn (`frame`), and whether the
// listed notes changed.
export async function typeInto(text) {
  // A message the window posts to itself runs after the work queued before it. Not a
  // MessageChannel: WebKit carries a channel's messages through another process, and that round
  // trip (1–5 ms idle, far more under load) was in every desktop figure.
  const afterQueuedWork = () =>
    new Promise((resolve) => {
      const mark = `search-keystroke-${Math.random()}`
      const arrived = (event) => {
        if (event.source !== window || event.data !== mark) return
        window.removeEventListener('message', arrived)
        resolve()
      }
      window.addEventListener('message', arrived)
      window.postMessage(mark, '*')
    })
  const listed = () => [...document.querySelectorAll('.card, .nl-item')].map((e) => e.textContent).join('\n')
  const input = document.querySelector('input.search')
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
  const before = listed()
  const start = performance.now()
  setValue.call(input, text)
  input.dispatchEvent(new Event('input', { bubbles: true }))
  await afterQueuedWork()
  void document.querySelector('.list-scroll').getBoundingClientRect().height
  const laidOut = performance.now()
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))
  return { update: laidOut - start, frame: performance.now() - start, changed: listed() !== before }
}
