// The administrator page with the real style sheets against a scripted service, for measuring
// rendering in a real browser: window.adminHarness.show(answer) mounts the page signed in and
// hands it `answer` as the result of admin_stats; type(text) enters a search text.
import { createRoot, type Root } from 'react-dom/client'
import '../../../shell/styles.css'
import '../../../shell/view-styles.css'
import '../../admin.css'
import { AdminPage } from '../../AdminConsole'
import { adminSession, fakeAdminService } from '../fake-admin-service'

let root: Root | null = null

const heading = () => document.querySelector('.adm-panel-head h2')?.textContent ?? ''

/** The users in the table body now, by id, and the heights of the space standing for the rest. */
function tableRows(): { ids: string[]; gaps: number[] } {
  const body = document.querySelector('.adm-table tbody')!
  return {
    ids: [...body.querySelectorAll('tr:not(.adm-gap) code')].map((code) => code.textContent ?? ''),
    gaps: [...body.querySelectorAll<HTMLElement>('tr.adm-gap')].map((gap) => gap.getBoundingClientRect().height),
  }
}

/** Resolves once `ready()` holds after a DOM change, with the time then (layout included). */
function whenRendered(ready: () => boolean): Promise<number> {
  return new Promise((done) => {
    const observer = new MutationObserver(() => {
      if (!ready()) return
      document.body.getBoundingClientRect()
      observer.disconnect()
      done(performance.now())
    })
    observer.observe(document.getElementById('root')!, { childList: true, subtree: true, characterData: true })
  })
}

/**
 * Mounts the page, answers admin_stats with `answer` and resolves with the milliseconds from the
 * answer to the laid-out table of its `rows` users.
 */
async function show(answer: unknown, rows: number): Promise<number> {
  root?.unmount()
  document.getElementById('root')!.replaceChildren()
  const service = fakeAdminService(adminSession(), [{ data: answer, error: null }])
  let answeredAt = 0
  const rpc = service.rpc
  service.rpc = async (procedure) => {
    const reply = await rpc(procedure)
    answeredAt = performance.now()
    return reply
  }
  const rendered = whenRendered(
    () => heading() === `사용자 ${rows}` && document.querySelector('.adm-table tbody tr:not(.adm-gap)') !== null,
  )
  root = createRoot(document.getElementById('root')!)
  root.render(<AdminPage service={service} />)
  return (await rendered) - answeredAt
}

/** Enters `text` into the search field; the milliseconds until React has rendered and laid out. */
function type(text: string): number {
  const field = document.querySelector<HTMLInputElement>('.adm-search')!
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!
  const start = performance.now()
  setValue.call(field, text)
  // React renders an input's change synchronously, within the dispatch.
  field.dispatchEvent(new Event('input', { bubbles: true }))
  document.body.getBoundingClientRect()
  return performance.now() - start
}

Object.assign(window, { adminHarness: { show, type, heading, tableRows } })
